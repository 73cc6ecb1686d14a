/*
 * Runs the screenshot watcher on a thread of its own and keeps a tray icon and its menu in step
 * with it. The menu only emits signals; acting on them is left to whoever is connected. A joinable
 * m_thread counts as running and m_paused marks a pause, and updateTray() derives the icon and the
 * menu text from these after each change. News from the watcher thread comes back as queued calls,
 * so the signals are emitted on this object's thread. stop() joins the watcher, so it must not be
 * called from that thread.
 */
#include "gui/autoconvert.h"

#include <QAction>
#include <QMenu>
#include <QMetaObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <exception>

#include "convert/tally.h"
#include "os/priority.h"
#include "watch/watcher.h"

namespace pelliwick::gui {

namespace {

// Carries each batch over to the window's thread.
class BatchNotifier : public WatchObserver {
public:
    explicit BatchNotifier(AutoConvert* target) : m_target(target) {}

    void screenshotHandled(const ScreenshotOutcome&) override {}
    void batchDone(const RunSummary& batch) override {
        // A batch that neither converted nor moved anything is not reported.
        if (batch.converted + batch.moved == 0) {
            return;
        }
        const QString folder = QString::fromStdString(batch.resultFolder);
        const QString message = AutoConvert::batchMessage(batch.converted, batch.moved, folder);
        // The texts are captured by value because the call runs later, when the batch may be gone.
        QMetaObject::invokeMethod(
            m_target.data(),
            [target = m_target, message, folder] {
                if (target) {
                    emit target->batchConverted(message, folder);
                }
            },
            Qt::QueuedConnection);
    }
    void waiting(const std::string&) override {}

private:
    QPointer<AutoConvert> m_target;
};

}  // namespace

// The tray icon is a child of this object, but the menu needs the unique_ptr: setContextMenu()
// does not take ownership.
AutoConvert::AutoConvert(const QIcon& icon, QObject* parent)
    : QObject(parent), m_tray(new QSystemTrayIcon(icon, this)), m_menu(std::make_unique<QMenu>()) {
    m_tray->setToolTip(QStringLiteral("Pelliwick: converting new screenshots automatically"));
    connect(m_menu->addAction(QStringLiteral("&Open")), &QAction::triggered, this,
            &AutoConvert::openRequested);
    m_openFolder = m_menu->addAction(QStringLiteral("Open &destination folder"));
    connect(m_openFolder, &QAction::triggered, this, &AutoConvert::openFolderRequested);
    connect(m_menu->addAction(QStringLiteral("&Convert now")), &QAction::triggered, this,
            &AutoConvert::convertNowRequested);
    m_pause = m_menu->addAction(QStringLiteral("&Pause watching"));
    // The one entry serves both ways; the state at the time of the click decides which signal goes
    // out.
    connect(m_pause, &QAction::triggered, this,
            [this] { m_paused ? emit resumeRequested() : emit pauseRequested(); });
    m_menu->addSeparator();
    m_startAtLogin = m_menu->addAction(QStringLiteral("Start at &login"));
    m_startAtLogin->setCheckable(true);
    // Qt flips the check mark before it emits triggered, so the signal carries the new state.
    connect(m_startAtLogin, &QAction::triggered, this, &AutoConvert::startAtLoginRequested);
    m_menu->addSeparator();
    connect(m_menu.get(), &QMenu::aboutToShow, this, &AutoConvert::menuAboutToShow);
    connect(m_menu->addAction(QStringLiteral("&Quit")), &QAction::triggered, this,
            &AutoConvert::quitRequested);
    m_tray->setContextMenu(m_menu.get());
    connect(m_tray, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason why) {
                // Other reasons are ignored, among them the context click, which opens the menu.
                if (why == QSystemTrayIcon::Trigger || why == QSystemTrayIcon::DoubleClick) {
                    emit openRequested();
                }
            });
}

AutoConvert::~AutoConvert() {
    // Destroying a std::thread that is still joinable would end the program. The tray icon that
    // stop() updates is still there, as children go only after this body.
    stop();
}

QString AutoConvert::batchMessage(std::size_t converted, std::size_t moved, const QString& folder) {
    const std::size_t count = converted + moved;
    // The folder is filled in last, so a "%1" within its path is not replaced. With 2 converted
    // and 1 moved the text says "3 screenshots converted"; "moved" appears only when nothing was
    // converted.
    return QStringLiteral("%1 %2 %3 to %4")
        .arg(count)
        .arg(count == 1 ? QStringLiteral("screenshot") : QStringLiteral("screenshots"))
        .arg(converted > 0 ? QStringLiteral("converted") : QStringLiteral("moved"))
        .arg(folder);
}

// Stops any earlier run first, since assigning to a joinable std::thread would end the program.
// Each run gets its own StopSignal, and the thread works on its own copy of the choices.
void AutoConvert::start(const Choices& choices) {
    stop();
    m_paused = false;
    m_stop = std::make_unique<StopSignal>();
    m_thread = std::thread([this, choices, stop = m_stop.get()] {
        lowerThreadPriority();  // this thread only: the window stays as responsive as it was
        // Status texts go nowhere: the window's status bar tells of the window's own runs.
        BatchNotifier notifier(this);
        // An exception leaving the thread's function would end the program, so it is turned into
        // failed(). The thread stays joinable afterwards, and running() stays true until stop()
        // joins it.
        try {
            watchScreenshots(choices, *stop, &notifier);
        } catch (const std::exception& error) {
            const QString message = QString::fromUtf8(error.what());
            QPointer<AutoConvert> target(this);
            QMetaObject::invokeMethod(
                this,
                [target, message] {
                    if (target) {
                        emit target->failed(message);
                    }
                },
                Qt::QueuedConnection);
        }
    });
    updateTray();
}

// The request must come before the join, which would otherwise wait for a watch that was never
// told to end. The signal is freed only after the join, because the thread holds a bare pointer to
// it. Without a running watcher this just clears a pause.
void AutoConvert::stop() {
    if (m_thread.joinable()) {
        m_stop->request();
        m_thread.join();
    }
    m_stop.reset();
    m_paused = false;
    updateTray();
}

void AutoConvert::pause() {
    stop();
    // Set after stop(), which clears it.
    m_paused = true;
    updateTray();
}

void AutoConvert::setWindowOutOfSight(bool outOfSight) {
    m_outOfSight = outOfSight;
    updateTray();
}

bool AutoConvert::trayAvailable() const {
    return m_trayAvailable.value_or(QSystemTrayIcon::isSystemTrayAvailable());
}

// Must follow every change to the thread, m_paused or m_outOfSight, as nothing else refreshes the
// icon.
void AutoConvert::updateTray() {
    m_tray->setVisible(on() && m_outOfSight);
    m_pause->setText(m_paused ? QStringLiteral("&Resume watching")
                              : QStringLiteral("&Pause watching"));
}

// A watch that is merely paused from the tray does not count as running, so it is left alone and
// stays paused afterwards. A null autoConvert makes the object do nothing.
AutoConvert::Pause::Pause(AutoConvert* autoConvert, std::function<Choices()> choicesAfter)
    : m_autoConvert(autoConvert),
      m_choicesAfter(std::move(choicesAfter)),
      m_wasRunning(autoConvert != nullptr && autoConvert->running()) {
    if (m_wasRunning) {
        m_autoConvert->stop();
    }
}

AutoConvert::Pause::~Pause() {
    if (m_wasRunning) {
        // The choices are asked for only now, so changes made during the pause take effect.
        m_autoConvert->start(m_choicesAfter());
    }
}

}  // namespace pelliwick::gui
