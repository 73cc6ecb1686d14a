// What pelliwick-convert says of each screenshot a run or a watch handled, and the count of them:
// a screenshot that failed or was kept gets a line with its path as the core found it on disk and
// the reason, ending with the system's reason when there is one.
#pragma once

#include <string>

#include "cli/progress.h"
#include "convert/tally.h"

namespace pelliwick::cli {

// The outcome's message, with ": " and the system's reason after it when the outcome carries one
// that the message does not already end with ("Cannot create file …: Permission denied").
std::string reasonOf(const BitmapOutcome& outcome);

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
