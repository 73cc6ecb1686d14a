#include "cli/onerun.h"

#include <csignal>
#include <exception>

#include "base/exceptions.h"
#include "cli/interrupts.h"
#include "cli/printable.h"
#include "cli/program.h"
#include "cli/report.h"
#include "convert/conversionrun.h"
#include "os/filesystem.h"

namespace pelliwick::cli {

namespace {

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
    } catch (const EFolderBusy&) {
        progress.problem("another run is converting these screenshots (" +
                         printable(resolvePath(choices.gameDirectory)) + "); nothing was touched");
        return kBusy;
    } catch (const ERefusedChoice& refusal) {
        progress.problem(printable(refusal.what()));
        return kUsage;
    } catch (const std::exception& error) {
        progress.problem(printable(error.what()));
        return kFailed;
    }
    const RunSummary summary = report.summary();
    if (g_interruptedBy != 0) {
        progress.problem("interrupted; " + summary.text());
        return kSignalled + g_interruptedBy;
    }
    progress.summary(summary.text());
    return summary.failed + summary.kept == 0 ? kSucceeded : kFailed;
}

}  // namespace pelliwick::cli
