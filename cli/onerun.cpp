/*
 * Makes one run and turns its outcome into an exit status. The signal handler and the run share
 * two globals: the handler notes the signal and requests the stop, which the run sees through its
 * options.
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

// A type that a signal handler may write; 0 means no signal came.
volatile std::sig_atomic_t g_interruptedBy = 0;
RunStop g_stop;

void onInterrupt(int signal) {
    g_interruptedBy = signal;
    g_stop.request();
}

}  // namespace

int convertOnce(const Choices& choices, unsigned jobs, Progress& progress) {
    Report report(progress, false);
    catchInterrupts(onInterrupt);
    try {
        RunOptions options;
        options.jobs = jobs;
        options.stop = &g_stop;
        convertScreenshots(choices, &report, options);
    } catch (const std::exception&) {
        return stoppedBy(std::current_exception(), choices.gameDirectory, progress);
    }
    const RunSummary summary = report.summary();
    if (g_interruptedBy != 0) {
        progress.problem("interrupted; " + summary.text());
        // SIGINT is 2, which gives 130.
        return kSignalled + g_interruptedBy;
    }
    progress.summary(summary.text());
    // A kept screenshot counts against success like a failed one.
    return summary.failed + summary.kept == 0 ? kSucceeded : kFailed;
}

}  // namespace pelliwick::cli
