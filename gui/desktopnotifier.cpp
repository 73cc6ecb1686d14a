/*
 * Sends each notification in two asynchronous steps: it asks the service what it can do, then
 * sends a message shaped by the answer. An error in either step leads to the fallback, and each
 * path ends in one delivered() signal. The id the service returns is stored with the folder, so
 * that a later click can be matched to it; the entry goes when the notification closes or the
 * service changes hands. Replies arrive through the event loop, so nothing is delivered unless it
 * runs.
 */
#include "gui/desktopnotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QMetaObject>
#include <QSystemTrayIcon>
#include <QUrl>
#include <QVariantMap>

namespace pelliwick::gui {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// Serves both as the icon name and as the desktop-entry hint in the Notify call.
const QString kAppId = QStringLiteral("org.pelliwick.Pelliwick");
const QString kOpenFolder = QStringLiteral("open-folder");
// What the server reports when the notification itself is clicked.
const QString kDefaultAction = QStringLiteral("default");

// The body for a server that reads markup in it: the text as it is, whatever it holds.
QString escapeBody(const QString& body) {
    QString escaped = body;
    // The ampersand has to go first: "a<b" becomes "a&lt;b", while escaping it last would turn
    // that into "a&amp;lt;b".
    escaped.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    escaped.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    escaped.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return escaped;
}

}  // namespace

DesktopNotifier::DesktopNotifier(QObject* parent)
    : DesktopNotifier(QDBusConnection::sessionBus(), parent) {}

DesktopNotifier::DesktopNotifier(const QDBusConnection& connection, QObject* parent)
    : QObject(parent),
      m_bus(connection),
      m_serverChange(kService, connection, QDBusServiceWatcher::WatchForOwnerChange),
      m_opener(
          [](const QString& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); }),
      m_fallback([this](const QString& summary, const QString& body) {
          // Looks at m_tray when called, so the icon can be set after construction; being a
          // QPointer, it reads as null once the icon is deleted.
          if (m_tray == nullptr || !m_tray->isVisible()) {
              return false;
          }
          m_tray->showMessage(summary, body, QSystemTrayIcon::Information);
          return true;
      }) {
    // Naming the service makes Qt take these signals only from whoever owns its name now.
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onNotificationClosed(uint, uint)));
    connect(&m_serverChange, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this] { m_folders.clear(); });
}

void DesktopNotifier::setTrayIcon(QSystemTrayIcon* tray) {
    m_tray = tray;
}

void DesktopNotifier::notify(const QString& summary, const QString& body, const QString& folder) {
    if (!m_bus.isConnected()) {
        // Queued, because a direct call would emit delivered() before notify() has returned.
        QMetaObject::invokeMethod(
            this, [this, summary, body] { fallBack(summary, body); }, Qt::QueuedConnection);
        return;
    }
    // Asked each time: the server may have been replaced by one that offers other things.
    const QDBusMessage ask = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                            QStringLiteral("GetCapabilities"));
    // As a child of this object the watcher goes with it, so no reply is handled after
    // destruction. Otherwise the handler disposes of it with deleteLater, since it runs inside the
    // watcher's own signal.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(ask, m_timeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, summary, body, folder](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                const QDBusPendingReply<QStringList> reply = *call;
                // A reply whose type is not a list of strings counts as an error too.
                if (reply.isError()) {
                    fallBack(summary, body);
                    return;
                }
                send(summary, body, folder, reply.value());
            });
}

void DesktopNotifier::send(const QString& summary, const QString& body, const QString& folder,
                           const QStringList& capabilities) {
    const bool withAction = !folder.isEmpty() && capabilities.contains(QStringLiteral("actions"));
    QStringList actions;
    if (withAction) {
        const QString label = QStringLiteral("Open folder");
        // The list is flat, alternating key and label: the first pair covers a click on the
        // notification itself, the second the button.
        actions = {kDefaultAction, label, kOpenFolder, label};
    }
    // A server that does not read markup shows the body as it comes, entities and all.
    const QString shownBody =
        capabilities.contains(QStringLiteral("body-markup")) ? escapeBody(body) : body;
    const QVariantMap hints{{QStringLiteral("desktop-entry"), kAppId}};

    QDBusMessage message =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // The D-Bus signature follows from the C++ types, so the 0 must be unsigned and the -1 a plain
    // int. Zero means that no earlier notification is replaced, and -1 leaves the display time to
    // the server. An empty action list is still sent, as the arguments go by position.
    message << QStringLiteral("Pelliwick") << uint{0} << kAppId << summary << shownBody << actions
            << hints << -1;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message, m_timeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, summary, body, folder, withAction](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                const QDBusPendingReply<uint> reply = *call;
                if (reply.isError()) {
                    fallBack(summary, body);
                    return;
                }
                m_serviceAnswers = true;
                // Without an action no id is stored, so onActionInvoked ignores that notification.
                if (withAction) {
                    m_folders.insert(reply.value(), folder);
                }
                emit delivered(Delivery::Service);
            });
}

void DesktopNotifier::fallBack(const QString& summary, const QString& body) {
    m_serviceAnswers = false;
    // An empty fallback counts as one that could not show the texts, and the result is Dropped.
    const bool shown = m_fallback && m_fallback(summary, body);
    emit delivered(shown ? Delivery::Balloon : Delivery::Dropped);
}

void DesktopNotifier::onActionInvoked(uint id, const QString& action) {
    const auto found = m_folders.constFind(id);
    // The entry is left in place after a click, so until the notification is closed another click
    // opens the folder again.
    if (found == m_folders.constEnd() || (action != kOpenFolder && action != kDefaultAction)) {
        return;
    }
    if (m_opener) {
        m_opener(*found);
    }
}

void DesktopNotifier::onNotificationClosed(uint id, uint) {
    // Keeps the table from growing with each notification; removing an id that is not in it does
    // nothing.
    m_folders.remove(id);
}

}  // namespace pelliwick::gui
