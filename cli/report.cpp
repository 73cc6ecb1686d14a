#include "cli/report.h"

#include <cstring>

#include "cli/printable.h"

namespace pelliwick::cli {

std::string reasonOf(const BitmapOutcome& outcome) {
    if (outcome.errorNumber == 0) {
        return outcome.error;
    }
    const std::string system = std::strerror(outcome.errorNumber);
    if (std::string_view(outcome.error).ends_with(system)) {
        return outcome.error;
    }
    return outcome.error + ": " + system;
}

void Report::bitmapHandled(const BitmapOutcome& outcome) {
    m_tally.count(outcome);
    const std::string source = printable(outcome.source);
    if (outcome.result == BitmapResult::Failed) {
        m_progress.problem(source + ": " + printable(reasonOf(outcome)));
    } else if (outcome.result == BitmapResult::Kept) {
        m_progress.problem(source + ": kept: " + printable(reasonOf(outcome)));
    }
}

}  // namespace pelliwick::cli
