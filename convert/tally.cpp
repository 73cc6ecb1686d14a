/*
 * Adds up what became of a run's screenshots and words the sentences that report it.
 * RunSummary::count takes one outcome at a time into the totals that text and stoppedStatusText
 * read, while finalStatusText and progressStatusText work from numbers their caller passes. Both
 * closing texts leave the wording of failures and kept files to whatStayed.
 */
#include "convert/tally.h"

#include <cstring>
#include <string_view>

#include "base/pathterms.h"

namespace pelliwick {

namespace {

// "2 failed, 1 kept", naming only what there is of each.
std::string whatStayed(std::size_t failed, std::size_t kept) {
    // Stays empty when both counts are 0, so callers test the sum before adding "; " and this
    // text.
    std::string text;
    if (failed > 0) {
        text = std::to_string(failed) + " failed";
    }
    if (kept > 0) {
        text += (failed > 0 ? ", " : "") + std::to_string(kept) + " kept";
    }
    return text;
}

}  // namespace

std::string fullReason(const ScreenshotOutcome& outcome) {
    return withSystemReason(outcome.error, outcome.errorNumber);
}

std::string withSystemReason(std::string message, int errorNumber) {
    if (errorNumber == 0) {
        return message;
    }
    // Copied at once, since a later strerror call may overwrite the buffer it returns.
    const std::string system = std::strerror(errorNumber);
    if (!std::string_view(message).ends_with(system)) {
        message += ": " + system;
    }
    return message;
}

void RunSummary::count(const ScreenshotOutcome& outcome) {
    switch (outcome.result) {
        case ScreenshotResult::Converted:
            ++converted;
            break;
        case ScreenshotResult::Moved:
            ++moved;
            break;
        case ScreenshotResult::Failed:
            ++failed;
            // Returning here keeps resultFolder at the last screenshot that was converted or
            // moved.
            return;
        case ScreenshotResult::Kept:
            ++kept;
            return;
    }
    resultFolder = folderPart(outcome.target);
}

std::string RunSummary::text() const {
    return std::to_string(converted) + " converted, " + std::to_string(moved) + " moved, " +
           std::to_string(failed) + " failed, " + std::to_string(kept) + " kept.";
}

std::string finalStatusText(std::size_t listed, std::size_t failed, std::size_t kept) {
    const std::string count = std::to_string(listed);
    if (failed + kept == 0) {
        return "Converted " + count + " of " + count + " files.";
    }
    // Every screenshot that stayed is owned up to; "n of n" would report a failure as success.
    return "Converted " + std::to_string(listed - failed - kept) + " of " + count + " files; " +
           whatStayed(failed, kept) + ".";
}

std::string stoppedStatusText(const RunSummary& summary) {
    // Uses handled() rather than a subtraction, because screenshots never started are in listed
    // but in no other total.
    const std::string text = "Stopped: converted " + std::to_string(summary.handled()) + " of " +
                             std::to_string(summary.listed) + " files";
    if (summary.failed + summary.kept == 0) {
        return text + ".";
    }
    return text + "; " + whatStayed(summary.failed, summary.kept) + ".";
}

std::string progressStatusText(std::size_t position, std::size_t listed) {
    return "Converting " + std::to_string(position) + " of " + std::to_string(listed) + " files.";
}

}  // namespace pelliwick
