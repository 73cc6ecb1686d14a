// A desktop notifier with no bus at all: each notification goes to the fallback, which records its
// body here instead of showing a balloon.
#pragma once

#include <QDBusConnection>
#include <QStringList>

#include "gui/desktopnotifier.h"

inline pelliwick::gui::DesktopNotifier* recordingNotifier(QStringList& said) {
    auto* notifier = new pelliwick::gui::DesktopNotifier(QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent"), QStringLiteral("no bus")));
    notifier->setFallback([&said](const QString&, const QString& body) {
        said.append(body);
        return true;
    });
    return notifier;
}
