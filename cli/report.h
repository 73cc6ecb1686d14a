// What pelliwick-convert says of each screenshot a run or a watch handled, and the count of them.
// A screenshot that failed or was kept gets a line with its path as the core found it on disk and
// the reason, ending with the system's reason when there is one; while watching, one that is only
// still being written gets a line of information instead, since the watch converts it once the
// game is done. Each screenshot counts once, by the last word said of it.
#pragma once

#include <exception>
#include <map>
#include <string>

#include "cli/progress.h"
#include "convert/tally.h"

namespace pelliwick::cli {


// What an error that stopped a run or a watch before its end means: its message said, and the exit
// status (3 when another run holds the game's screenshots, 2 when the choices were refused, 1
// otherwise). To be called with the error caught.
int stoppedBy(std::exception_ptr error, const std::string& gameDirectory, Progress& progress);

// Kept only because its game is still writing it.
bool isStillBeingWritten(const ScreenshotOutcome& outcome);

// Each screenshot counted once, by what last became of it: one a watch kept while it was being
// written and then converted counts as converted. A screenshot whose result is in place is gone,
// so a later one under its name is another.
class ScreenshotTally {
public:
    void count(const ScreenshotOutcome& outcome);
    RunSummary summary() const;

private:
    RunSummary m_gone;                                  // converted or moved
    std::map<std::string, ScreenshotResult> m_staying;  // failed or kept, by path
};

// A dry run's summary, worded as what would happen: "Dry run: 2 would be converted, 0 moved, 0
// would fail, 1 would be kept; nothing was changed."
std::string dryRunSummary(const RunSummary& summary);

// " (original kept as PATH)" when the screenshot itself stands (or would) beside its result,
// else nothing.
std::string keptAs(const ScreenshotOutcome& outcome);

// A dry run's line for a screenshot, for standard output: "SOURCE -> TARGET" when it would be
// converted or moved (and keptAs), "SOURCE: kept: REASON" or "SOURCE: failed: REASON" when it
// would stay.
std::string dryRunLine(const ScreenshotOutcome& outcome);

class Report : public RunObserver {
public:
    Report(Progress& progress, bool watching, bool dryRun = false)
        : m_progress(progress), m_watching(watching), m_dryRun(dryRun) {}

    void screenshotHandled(const ScreenshotOutcome& outcome) override;
    // After Ctrl-C the run announces only the screenshots already in hand, which it finishes. A
    // dry run converts nothing, so it says no "Converting 3 of 12 files." either.
    void statusChanged(const std::string& text) override {
        if (!m_dryRun) {
            m_progress.status(text);
        }
    }
    void noticed(const std::string& text) override;
    RunSummary summary() const { return m_tally.summary(); }

private:
    Progress& m_progress;
    bool m_watching;
    bool m_dryRun;
    ScreenshotTally m_tally;
};

}  // namespace pelliwick::cli
