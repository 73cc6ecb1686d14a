// The window's tray menu as a test finds its actions.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

#include "gui/autoconvert.h"
#include "gui/mainwindow.h"

// The action of the tray's menu with the text given (mnemonic included); a failure when none is.
inline QAction* trayAction(const pelliwick::gui::MainWindow& form, const QString& text) {
    for (QAction* action : form.autoConvert()->trayIcon()->contextMenu()->actions()) {
        if (action->text() == text) {
            return action;
        }
    }
    ADD_FAILURE() << "no tray action " << text.toStdString();
    return nullptr;
}
