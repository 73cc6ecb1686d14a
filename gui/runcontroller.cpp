/*
 * Runs a conversion on a worker thread and brings its reports back to the controller's thread as
 * queued calls. start() copies the choices into a Run, whose Reporter posts each report; the
 * thread's last act is to queue finish(), which joins it and emits finished(). A non-null m_run
 * means a run is going, and the controller's thread alone sets or clears it. The stop request is
 * what reaches the run while it works; its results are read after the join.
 */
#include "gui/runcontroller.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <algorithm>
#include <climits>
#include <thread>

#include "convert/conversionrun.h"
#include "gui/paths.h"

namespace pelliwick::gui {

namespace {

// A count as the window's progress bar takes it.
int shownCount(std::size_t count) {
    // Capped before the cast: a count of 3000000000 is shown as 2147483647 rather than wrapping.
    return static_cast<int>(std::min<std::size_t>(count, INT_MAX));
}

// Tells the controller's thread what the run says, in the order said; keeps what the run left.
class Reporter : public RunObserver {
public:
    explicit Reporter(RunController* controller) : m_controller(controller) {}

    void runStarted(std::size_t count) override {
        const int listed = shownCount(count);
        post([listed](RunController* c) { emit c->listed(listed); });
    }
    void screenshotHandled(const ScreenshotOutcome& outcome) override {
        // Only failed and kept screenshots are listed, but every outcome counts towards progress.
        // Neither the list nor the count has a lock, so calls must come one at a time.
        if (outcome.result == ScreenshotResult::Failed ||
            outcome.result == ScreenshotResult::Kept) {
            unhandled.append({fromPath(outcome.source), outcome.result == ScreenshotResult::Failed,
                              fromPath(fullReason(outcome))});
        }
        const int done = ++m_handled;
        post([done](RunController* c) { emit c->progressed(done); });
    }
    void statusChanged(const std::string& text) override {
        const QString shown = QString::fromStdString(text);
        post([shown](RunController* c) { emit c->statusChanged(shown); });
    }

    QList<UnhandledScreenshot> unhandled;

private:
    template <typename Call>
    void post(Call call) {
        // Takes the call by value, since it runs after the reporting function has returned. Queued
        // calls to one receiver keep their order.
        QMetaObject::invokeMethod(
            m_controller.data(),
            [target = m_controller, call] {
                if (target) {
                    call(target.data());
                }
            },
            Qt::QueuedConnection);
    }

    QPointer<RunController> m_controller;
    int m_handled = 0;
};

}  // namespace

// A run and its thread. Only the run's thread touches it until the thread has ended.
struct RunController::Run {
    explicit Run(RunController* controller) : reporter(controller) {}
    Choices choices;
    Reporter reporter;
    RunStop stop;
    RunSummary summary;
    std::exception_ptr error;
    // Must be joined before the Run is destroyed: destroying a joinable std::thread terminates the
    // program.
    std::thread thread;
};

RunController::RunController(QObject* parent) : QObject(parent) {}

RunController::~RunController() {
    if (m_run) {
        m_run->stop.request();
        // Calls still queued for this object are dropped when QObject is destroyed, so finished()
        // does not follow.
        m_run->thread.join();
    }
}

bool RunController::start(const Choices& choices) {
    if (m_run) {
        return false;
    }
    auto run = std::make_unique<Run>(this);
    run->choices = choices;
    // The reference outlives the move below, which hands over the pointer and leaves the Run where
    // it is.
    Run& started = *run;
    m_run = std::move(run);
    try {
        started.thread = std::thread([this, &started, probe = m_probe] {
            try {
                RunOptions options;
                options.jobs = defaultJobs();
                options.stop = &started.stop;
                options.probe = probe;
                started.summary = convertScreenshots(started.choices, &started.reporter, options);
            } catch (...) {
                // An exception leaving a thread's function would terminate the program, so it is
                // kept for finished() to carry.
                started.error = std::current_exception();
            }
            // Queued behind the run's reports, so that finished() comes after them.
            QMetaObject::invokeMethod(
                this, [this] { finish(); }, Qt::QueuedConnection);
        });
    } catch (...) {
        // The thread could not be started; clearing m_run keeps running() false and lets a later
        // start() try again.
        m_run.reset();
        throw;
    }
    return true;
}

bool RunController::running() const {
    return m_run != nullptr;
}

void RunController::stop() {
    if (m_run) {
        m_run->stop.request();
    }
}

void RunController::wait() {
    if (!m_run) {
        return;
    }
    m_run->thread.join();
    // What the run said, its last status text and its end included, is delivered in order.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    finish();
}

// Reached both from the queued call and from wait(); whichever comes first takes m_run, and the
// guard turns the other away.
void RunController::finish() {
    if (!m_run) {
        return;
    }
    // wait() has already joined the thread, and a second join would throw.
    if (m_run->thread.joinable()) {
        m_run->thread.join();
    }
    // Emptied before the signal, so a slot sees running() false and may start the next run, while
    // the local pointer keeps this run's results alive until the slots return.
    const std::unique_ptr<Run> run = std::move(m_run);
    emit finished(run->reporter.unhandled, shownCount(run->summary.listed),
                  fromPath(run->summary.resultFolder), run->error);
}

}  // namespace pelliwick::gui
