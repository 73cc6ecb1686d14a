#include "cli/report.h"

#include "cli/printable.h"

namespace pelliwick::cli {

void Report::bitmapHandled(const BitmapOutcome& outcome) {
    m_tally.count(outcome);
    const std::string source = printable(outcome.source);
    if (outcome.result == BitmapResult::Failed) {
        m_progress.problem(source + ": " + printable(outcome.error));
    } else if (outcome.result == BitmapResult::Kept) {
        m_progress.problem(source + ": kept: " + printable(outcome.error));
    }
}

}  // namespace pelliwick::cli
