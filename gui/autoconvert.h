// AutoConvert: the window's "Convert new screenshots automatically". While it is on, a watcher on
// a thread of its own converts each new screenshot with a snapshot of the window's choices, and a
// tray icon stands in for the window while that is closed or minimised (Open, Open destination
// folder, Convert now, Pause or Resume watching, Start at login, Quit). Paused from the tray, the
// watch stays on (the window still goes into the tray) but converts nothing until resumed.
// Each batch is told to the window, which says it in its status bar and, when it is not the
// active window, on the desktop. The window's own Go pauses it, so the two never work at once.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "choices/choices.h"
#include "convert/tally.h"
#include "watch/stopsignal.h"

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace pelliwick::gui {

class AutoConvert : public QObject {
    Q_OBJECT

public:
    explicit AutoConvert(const QIcon& icon, QObject* parent = nullptr);
    // Stops the watcher, finishing the screenshot in hand.
    ~AutoConvert() override;

    // (Re)starts the watcher with these choices.
    void start(const Choices& choices);
    // Stops it, finishing the screenshot in hand; returns when it has. A pause ends with it.
    void stop();
    bool running() const { return m_thread.joinable(); }
    // Stops it as stop() does, but it stays on: the tray stays, and start() goes on.
    void pause();
    bool paused() const { return m_paused; }
    // Watching, or paused from the tray.
    bool on() const { return running() || m_paused; }

    // The tray icon shows while the watcher runs and the window is out of sight.
    void setWindowOutOfSight(bool outOfSight);
    QSystemTrayIcon* trayIcon() const { return m_tray; }
    // The tray menu's checkable "Start at login", which the window keeps true to the desktop.
    QAction* startAtLoginAction() const { return m_startAtLogin; }
    // "Open destination folder", which the window leaves at rest while the folder is not there.
    QAction* openFolderAction() const { return m_openFolder; }
    // Whether the desktop has a tray to go into: as Qt finds it, unless set (for tests, whose
    // platform has none).
    bool trayAvailable() const;
    void setTrayAvailable(bool available) { m_trayAvailable = available; }

    // "3 screenshots converted to /home/ann/Pictures/", "1 screenshot moved to …".
    static QString batchMessage(std::size_t converted, std::size_t moved, const QString& folder);

    // Pauses a running watcher for the life of the object and starts it again after with the
    // choices then given, so that the window's Go works on the folder alone.
    class Pause {
    public:
        Pause(AutoConvert* autoConvert, std::function<Choices()> choicesAfter);
        ~Pause();
        Pause(const Pause&) = delete;
        Pause& operator=(const Pause&) = delete;
        // The watcher stays stopped when the pause ends (the window is going).
        void dismiss() { m_wasRunning = false; }
        // The watcher starts when the pause ends, even if it was not running (resumed meanwhile).
        void resumeAfter() { m_wasRunning = true; }

    private:
        AutoConvert* m_autoConvert;
        std::function<Choices()> m_choicesAfter;
        bool m_wasRunning;
    };

signals:
    void openRequested();
    void convertNowRequested();
    void openFolderRequested();
    void pauseRequested();
    void resumeRequested();
    void quitRequested();
    // "Start at login" chosen: on or off, as the action is now checked.
    void startAtLoginRequested(bool on);
    // The tray menu is about to be shown: what it says can be brought up to date.
    void menuAboutToShow();
    // On the window's thread, after each batch that converted or moved something: what became of
    // it, and the folder its last result went to, as on disk.
    void batchConverted(const QString& message, const QString& folder);
    // The watcher ended on an error of its own (not a stop).
    void failed(const QString& message);

private:
    void updateTray();

    QSystemTrayIcon* m_tray = nullptr;
    std::unique_ptr<QMenu> m_menu;
    QAction* m_startAtLogin = nullptr;
    QAction* m_openFolder = nullptr;
    QAction* m_pause = nullptr;
    std::unique_ptr<StopSignal> m_stop;
    std::thread m_thread;
    bool m_outOfSight = false;
    bool m_paused = false;
    std::optional<bool> m_trayAvailable;
};

}  // namespace pelliwick::gui
