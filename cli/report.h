// What pelliwick-convert says of each screenshot a run or a watch handled, and the count of them:
// a screenshot that failed or was kept gets a line with its path as the core found it on disk and
// the reason.
#pragma once

#include "cli/progress.h"
#include "convert/tally.h"

namespace pelliwick::cli {

class Report : public RunObserver {
public:
    explicit Report(Progress& progress) : m_progress(progress) {}

    void bitmapHandled(const BitmapOutcome& outcome) override;
    RunSummary summary() const { return m_tally; }

private:
    Progress& m_progress;
    RunSummary m_tally;
};

}  // namespace pelliwick::cli
