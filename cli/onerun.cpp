/*
 * Runs one conversion or dry run and turns the way it ended into an exit status. The Report handed
 * to convertScreenshots gives the counts afterwards, and a signal reaches the run through the
 * file-wide g_stop. An exception ends it through stoppedBy, before any summary is read.
 */
#include "cli/onerun.h"

#include <csignal>
#include <exception>

#include "cli/interrupts.h"
#include "cli/program.h"
#include "cli/report.h"
#include "convert/conversionrun.h"

namespace pelliwick::cli {

namespace {

volatile std::sig_atomic_t g_interruptedBy = 0;
RunStop g_stop;

// The number is stored before the stop is requested, so a run ended by that stop finds
// g_interruptedBy set.
void onInterrupt(int signal) {
    g_interruptedBy = signal;
    g_stop.request();
}

}  // namespace

int convertOnce(const Choices& choices, unsigned jobs, bool dryRun, Progress& progress) {
    Report report(progress, false, dryRun);
    catchInterrupts(onInterrupt);
    try {
        RunOptions options;
        options.jobs = jobs;
        options.stop = &g_stop;
        options.dryRun = dryRun;
        convertScreenshots(choices, &report, options);
    } catch (const std::exception&) {
        return stoppedBy(std::current_exception(), choices.gameDirectory, progress);
    }
    const RunSummary summary = report.summary();
    if (g_interruptedBy != 0) {
        progress.problem("interrupted; " + (dryRun ? dryRunSummary(summary) : summary.text()));
        return kSignalled + g_interruptedBy;
    }
    if (dryRun) {
        progress.summary(dryRunSummary(summary));
        return kSucceeded;
    }
    progress.summary(summary.text());
    return summary.failed + summary.kept == 0 ? kSucceeded : kFailed;
}

}  // namespace pelliwick::cli
