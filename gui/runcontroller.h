// RunController: one conversion run at a time on a thread of its own, over the choices it was
// started with, so that the window stays responsive and never reads a control from another thread.
// What the run says comes back on the controller's thread, in the order said, as signals: the
// progress, the status texts, and the end with the screenshots it left and the error that ended
// it, if any.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <exception>
#include <memory>

#include "choices/choices.h"
#include "convert/commit.h"
#include "gui/dialogs.h"

namespace pelliwick::gui {

class RunController : public QObject {
    Q_OBJECT

public:
    explicit RunController(QObject* parent = nullptr);
    // Stops a run under way and waits for it; its end is not signalled any more.
    ~RunController() override;

    // Starts a run over `choices` (as preparedForRun gives them). Errors: those of starting a
    // thread; a run already going is left as it is (false).
    bool start(const Choices& choices);
    bool running() const;
    // Asks the run to stop: no screenshot is started any more, those the workers hold are finished
    // and committed, what was read ahead of them is dropped. Nothing when none goes.
    void stop();
    // Waits for the run under way, if any, to end, and delivers what it said and its end now.
    void wait();
    // Where a test acts between the steps of each commit of the runs started from now on; the
    // probe is called on the run's thread.
    void setCommitProbe(CommitProbe* probe) { m_probe = probe; }

signals:
    // The list is made: `count` screenshots.
    void listed(int count);
    // `done` screenshots handled so far.
    void progressed(int done);
    void statusChanged(const QString& text);
    // The run ended: the screenshots it left where they were, how many it listed, the folder its
    // last result went to as on disk (empty when none went anywhere), and the error that ended it
    // (null when none did; EFolderBusy when another run held the folder and nothing was touched).
    void finished(const QList<pelliwick::gui::UnhandledScreenshot>& unhandled, int listed,
                  const QString& resultFolder, std::exception_ptr error);

private:
    struct Run;
    void finish();

    std::unique_ptr<Run> m_run;
    CommitProbe* m_probe = nullptr;
};

}  // namespace pelliwick::gui
