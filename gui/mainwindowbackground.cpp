// MainWindow in the background: the automatic conversion and its tray icon, the desktop
// notifications, and what closing, minimising and quitting do. Kept apart from the window's
// model and actions (mainwindow.cpp).
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QSystemTrayIcon>
#include <QTimer>

#include "convert/screenshotplaces.h"
#include "gui/autostartentry.h"
#include "gui/mainwindow.h"
#include "gui/paths.h"
#include "gui/runcontroller.h"
#include "os/filesystem.h"
#include "os/userfolders.h"
#include "settings/settings.h"

namespace pelliwick::gui {

namespace {

// The entry in the user's autostart folder that starts this program.
AutostartEntry autostartEntry(const StartupEnvironment& environment) {
    return AutostartEntry(AutostartEntry::userFolder(), environment.executablePath);
}

// "Start at login" as the desktop has it; only an entry of ours may be changed from here.
void showStartAtLogin(QAction* action, const AutostartEntry& entry) {
    action->setChecked(entry.startsAtLogin());
    action->setEnabled(entry.state() != AutostartEntry::State::Foreign);
}

QString watchingText(const Choices& choices) {
    return QStringLiteral("Watching %1 for new screenshots")
        .arg(fromPath(resolvePath(systemFolderPath(choices.gameDirectory))));
}

QString heldText(const std::string& refusal) {
    return QStringLiteral("Watching waits for a name template it can follow: ") +
           QString::fromStdString(refusal);
}

QString pausedText(const Choices& choices) {
    return QStringLiteral("Watching paused: new screenshots wait in %1")
        .arg(fromPath(resolvePath(systemFolderPath(choices.gameDirectory))));
}

}  // namespace

void MainWindow::connectAutoConvert() {
    connect(m_autoConvert, &AutoConvert::openRequested, this, &MainWindow::bringToFront);
    connect(m_autoConvert, &AutoConvert::convertNowRequested, this,
            [this] { guarded([this] { startOrStopRun(); }); });
    connect(m_autoConvert, &AutoConvert::quitRequested, this, &MainWindow::quitProgram);
    connect(m_autoConvert, &AutoConvert::menuAboutToShow, this, [this] {
        showStartAtLogin(m_autoConvert->startAtLoginAction(), autostartEntry(m_environment));
        m_autoConvert->openFolderAction()->setEnabled(
            !m_choices.destination.empty() &&
            folderExists(withHomeExpanded(m_choices.destination)));
    });
    // The same as File > Open destination folder.
    connect(m_autoConvert, &AutoConvert::openFolderRequested, this,
            [this] { guarded([this] { openDestinationFolder(); }); });
    connect(m_autoConvert, &AutoConvert::pauseRequested, this, [this] {
        m_watchHeld = false;  // paused by the user, it waits for them, whatever the template
        if (m_runs->running() && m_paused) {
            m_paused->dismiss();  // stepped aside for Go already: it stays so after
        }
        m_autoConvert->pause();
        showStatus(pausedText(m_choices));
    });
    connect(m_autoConvert, &AutoConvert::resumeRequested, this, [this] {
        // Go and the watch never work at once: resumed during a run, it starts when that ends.
        if (m_runs->running() && m_paused) {
            m_paused->resumeAfter();
            return;
        }
        guarded([this] { followAutoConvert(); });
    });
    connect(m_autoConvert, &AutoConvert::startAtLoginRequested, this, [this](bool on) {
        const AutostartEntry entry = autostartEntry(m_environment);
        guarded([&] { on ? entry.enable() : entry.disable(); });
        showStartAtLogin(m_autoConvert->startAtLoginAction(), entry);
    });
    connect(m_autoConvert, &AutoConvert::batchConverted, this,
            [this](const QString& message, const QString& folder) {
                showStatus(message);
                notifyAway(message, folder);
            });
    connect(m_autoConvert, &AutoConvert::failed, this, [this](const QString& why) {
        m_choices.autoConvert = false;
        showChoices();
        m_autoConvert->stop();
        showStatus(QStringLiteral("Automatic conversion stopped: ") + why);
    });
    // A new folder, mode or destination is watched from then on; a burst of edits restarts the
    // watch once.
    m_followChoices = new QTimer(this);
    m_followChoices->setSingleShot(true);
    m_followChoices->setInterval(300);
    connect(m_followChoices, &QTimer::timeout, this, [this] {
        if (watchFollowsChoices() && !m_runs->running()) {
            followAutoConvert();
        }
    });
    connect(this, &MainWindow::choicesChanged, m_followChoices,
            [this] { m_followChoices->start(); });
}

void MainWindow::followAutoConvert() {
    m_watchHeld = false;
    if (m_choices.autoConvert) {
        // A template the watch could not follow holds it, as a pause holds it (the tray stays, so
        // the window can still be reached from there), until the user writes one it can: what
        // comes meanwhile waits for it rather than being named as the user did not mean.
        if (const std::optional<std::string> refusal = nameTemplateRefusalInForce()) {
            m_autoConvert->pause();
            m_watchHeld = true;
            showStatus(heldText(*refusal));
            return;
        }
        m_autoConvert->start(m_choices);
        showStatus(watchingText(m_choices));
    } else {
        m_autoConvert->stop();
        if (m_widgets.status->text().startsWith(QStringLiteral("Watching "))) {
            showStatus(QString());
        }
    }
}

bool MainWindow::watchFollowsChoices() const {
    return m_autoConvert->running() || m_watchHeld;
}

void MainWindow::bringToFront() {
    showNormal();
    raise();
    activateWindow();
    m_autoConvert->setWindowOutOfSight(false);
}

void MainWindow::showPutAway() {
    if (m_autoConvert->on() && m_autoConvert->trayAvailable()) {
        goIntoTray();
    } else {
        showMinimized();
    }
}

void MainWindow::setNotifier(DesktopNotifier* notifier) {
    delete m_notifier;
    m_notifier = notifier;
    m_notifier->setParent(this);
    m_notifier->setTrayIcon(m_autoConvert->trayIcon());
}

void MainWindow::notifyAway(const QString& text, const QString& folder) {
    if (!isActiveWindow()) {
        m_notifier->notify(QStringLiteral("Pelliwick"), text, folder);
    }
}

void MainWindow::tellOfRunEnd(int listed) {
    if (listed == 0) {
        // Nothing to tell: the watch, back at work or still waiting, has the status bar again.
        if (m_autoConvert->running()) {
            showStatus(watchingText(m_choices));
        } else if (m_watchHeld) {
            showStatus(heldText(nameTemplateRefusalInForce().value_or(std::string())));
        } else if (m_autoConvert->paused()) {
            showStatus(pausedText(m_choices));
        }
        return;
    }
    // "Convert now" from the tray: its count is said where the user is.
    notifyAway(m_widgets.status->text(), m_lastResultFolder);
}

void MainWindow::quitProgram() {
    m_quitting = true;
    close();
    // A window in the tray is hidden already: closing it does not end the event loop.
    QCoreApplication::quit();
}

void MainWindow::goIntoTray() {
    QApplication::setQuitOnLastWindowClosed(false);
    m_autoConvert->setWindowOutOfSight(true);
    hide();
    // Said once for good: a window that keeps its settings remembers it there.
    if (!m_trayNoteGiven && m_lifecycle == Lifecycle::Full) {
        m_trayNoteGiven = trayNoteShown(m_environment.settings);
    }
    if (!m_trayNoteGiven) {
        m_trayNoteGiven = true;
        m_notifier->notify(QStringLiteral("Pelliwick"),
                           QStringLiteral("Pelliwick goes on converting new screenshots from the "
                                          "tray. To end it, choose Quit there or File > Exit."));
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // A run under way is stopped the same way as by Stop, and waited for.
    if (m_runs->running()) {
        stopRun();
        guarded([this] { waitForRun(); });
    }
    if (!m_quitting && m_autoConvert->on() && m_autoConvert->trayAvailable()) {
        // The choices as the window showed them last go on working: a change still waiting to be
        // followed is followed now (a watch already on them is not started again; one paused from
        // the tray takes them when resumed, one held for a template takes them now).
        if (m_followChoices->isActive()) {
            m_followChoices->stop();
            if (watchFollowsChoices()) {
                followAutoConvert();
            }
        }
        goIntoTray();
        event->ignore();
        return;
    }
    m_autoConvert->stop();
    QApplication::setQuitOnLastWindowClosed(true);
    QMainWindow::closeEvent(event);
}

void MainWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange) {
        m_autoConvert->setWindowOutOfSight(isMinimized());
        if (isMinimized() && m_autoConvert->on() && m_autoConvert->trayAvailable()) {
            // Out of the task bar too: the tray icon is the way back.
            QTimer::singleShot(0, this, [this] {
                if (isMinimized()) {
                    goIntoTray();
                }
            });
        }
    }
    QMainWindow::changeEvent(event);
}

}  // namespace pelliwick::gui
