// A watch over a modal box a test opens: if the box is still open after a while, the test fails
// and the box is closed, so that no test hangs on it.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <string>

class ModalGuard {
public:
    // `failure` is the message the test fails with when the box stays open.
    explicit ModalGuard(std::string failure, int milliseconds = 10000) {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [failure = std::move(failure)] {
            if (QWidget* open = QApplication::activeModalWidget()) {
                ADD_FAILURE() << failure;
                open->close();
            }
        });
        m_timer.start(milliseconds);
    }
    ModalGuard(const ModalGuard&) = delete;
    ModalGuard& operator=(const ModalGuard&) = delete;

private:
    QTimer m_timer;
};
