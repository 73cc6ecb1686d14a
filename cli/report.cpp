#include "cli/report.h"

#include <cstring>

#include "base/exceptions.h"
#include "cli/printable.h"
#include "cli/program.h"
#include "os/filesystem.h"

namespace pelliwick::cli {

namespace {

// How the core words a screenshot its game has not finished (convert/screenshotfile.cpp).
constexpr std::string_view kStillBeingWritten = "It is still being written";

}  // namespace

int stoppedBy(std::exception_ptr error, const std::string& gameDirectory, Progress& progress) {
    try {
        std::rethrow_exception(error);
    } catch (const EFolderBusy&) {
        progress.problem("another run is converting these screenshots (" +
                         printable(resolvePath(gameDirectory)) + "); nothing was touched");
        return kBusy;
    } catch (const ERefusedChoice& refusal) {
        progress.problem(printable(refusal.what()));
        return kUsage;
    } catch (const std::exception& other) {
        progress.problem(printable(other.what()));
    }
    return kFailed;
}

// Goes by the first words of the message, so the constant above must match the core's wording, or
// a watch would report a waiting screenshot as a problem.
bool isStillBeingWritten(const ScreenshotOutcome& outcome) {
    return outcome.result == ScreenshotResult::Kept &&
           std::string_view(outcome.error).starts_with(kStillBeingWritten);
}

void ScreenshotTally::count(const ScreenshotOutcome& outcome) {
    // Forgets the earlier word first: Kept and then Converted leaves no entry here, only the count
    // in m_gone.
    m_staying.erase(outcome.source);
    if (outcome.result == ScreenshotResult::Converted ||
        outcome.result == ScreenshotResult::Moved) {
        m_gone.count(outcome);
    } else {
        m_staying[outcome.source] = outcome.result;
    }
}

RunSummary ScreenshotTally::summary() const {
    // Works on a copy, so asking twice does not add the staying screenshots twice.
    RunSummary summary = m_gone;
    for (const auto& [source, result] : m_staying) {
        (result == ScreenshotResult::Failed ? summary.failed : summary.kept) += 1;
    }
    return summary;
}

void Report::noticed(const std::string& text) {
    m_progress.problem(printable(text));
}

std::string keptAs(const ScreenshotOutcome& outcome) {
    return outcome.kept.empty() ? std::string()
                                : " (original kept as " + printable(outcome.kept) + ")";
}

std::string dryRunSummary(const RunSummary& summary) {
    return "Dry run: " + std::to_string(summary.converted) + " would be converted, " +
           std::to_string(summary.moved) + " moved, " + std::to_string(summary.failed) +
           " would fail, " + std::to_string(summary.kept) + " would be kept; nothing was changed.";
}

std::string dryRunLine(const ScreenshotOutcome& outcome) {
    const std::string source = printable(outcome.source);
    switch (outcome.result) {
        case ScreenshotResult::Converted:
        case ScreenshotResult::Moved:
            return source + " -> " + printable(outcome.target) + keptAs(outcome);
        case ScreenshotResult::Failed:
            return source + ": failed: " + printable(fullReason(outcome));
        case ScreenshotResult::Kept:
            break;
    }
    return source + ": kept: " + printable(fullReason(outcome));
}

void Report::screenshotHandled(const ScreenshotOutcome& outcome) {
    m_tally.count(outcome);
    if (m_dryRun) {
        // The run's answer, as --list-games prints its own: on standard output, even with -q.
        writeOut(stdout, dryRunLine(outcome) + "\n");
        return;
    }
    const std::string source = printable(outcome.source);
    if (m_watching && isStillBeingWritten(outcome)) {
        m_progress.note("waiting: " + source + ": " + printable(outcome.error));
    } else if (outcome.result == ScreenshotResult::Failed) {
        m_progress.problem(source + ": " + printable(fullReason(outcome)));
    } else if (outcome.result == ScreenshotResult::Kept) {
        m_progress.problem(source + ": kept: " + printable(fullReason(outcome)));
    }
}

}  // namespace pelliwick::cli
