#include "cli/watchrun.h"

#include <cstdio>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "cli/choicechecks.h"
#include "cli/interrupts.h"
#include "cli/listgames.h"
#include "cli/printable.h"
#include "cli/program.h"
#include "cli/report.h"
#include "os/filesystem.h"
#include "os/priority.h"
#include "watch/filechange.h"
#include "watch/watcher.h"

namespace pelliwick::cli {

namespace {

// A signal handler gets no context of its own, so it reaches the stop object through this pointer.
StopSignal* g_watchStop = nullptr;

void onWatchInterrupt(int) {
    g_watchStop->request();
}

// Each result on standard output as it is committed; everything else goes to the report.
class WatchLines : public WatchObserver {
public:
    WatchLines(Report& report, Progress& progress, bool quiet)
        : m_report(report), m_progress(progress), m_quiet(quiet) {}

    // The passes' status ("Converting 1 of 1 files." for each) says nothing here: not passed on.
    void screenshotHandled(const ScreenshotOutcome& outcome) override {
        m_report.screenshotHandled(outcome);
        const bool handled = outcome.result == ScreenshotResult::Converted ||
                             outcome.result == ScreenshotResult::Moved;
        if (handled && !m_quiet) {
            const char* done =
                outcome.result == ScreenshotResult::Converted ? "converted" : "moved";
            writeOut(stdout, std::string(done) + " " + printable(outcome.source) + " -> " +
                                 printable(outcome.target) + keptAs(outcome) + "\n");
        }
    }
    void noticed(const std::string& text) override { m_report.noticed(text); }
    void batchDone(const RunSummary&) override {}
    void waiting(const std::string&) override {
        m_progress.problem("another run is converting these screenshots; waiting for it");
    }
    void destinationFull(const std::string& folder) override {
        m_progress.problem(printable(folder) +
                           " is full; the screenshots wait until there is room");
    }

private:
    Report& m_report;
    Progress& m_progress;
    bool m_quiet;
};

// Why the watch has no game to work on yet, or nothing when it has one; one found alone is taken,
// several are left in `installs` to be listed.
std::string noGameYet(SettledChoices& settled, std::vector<FoundInstall>& installs) {
    installs.clear();
    if (isNoGameChosen(settled)) {
        return noGameChosenReason(settled);
    }
    if (settled.hasGameDirectory()) {
        return {};
    }
    installs = takeTheOnlyInstall(settled);
    if (installs.size() == 1) {
        return {};
    }
    return noGameFoundReason(installs.size());
}

}  // namespace

std::optional<int> waitForAGame(const CommandLine& commandLine, SettledChoices& settled,
                                Progress& progress) {
    // Only the settings file can change what the watch would work on.
    if (commandLine.given.has(Choice::GameDirectory) || settled.settingsFile.empty()) {
        return std::nullopt;
    }
    std::vector<FoundInstall> installs;
    std::string why = noGameYet(settled, installs);
    if (why.empty()) {
        return std::nullopt;
    }
    StopSignal stop;
    g_watchStop = &stop;
    catchInterrupts(onWatchInterrupt);
    bool said = false;
    try {
        for (;;) {
            // Watching before the file is read again, so that no write in between is missed.
            FileChange change(settled.settingsFile);
            SettledChoices now = settleChoices(commandLine);
            // The settings first looked at were read before anything watched them: reading the
            // same again, they give the same answer, without the disk scanned for games again.
            const bool unchanged = !said && now.choices == settled.choices &&
                                   now.fromSettings.has(Choice::GameDirectory) ==
                                       settled.fromSettings.has(Choice::GameDirectory);
            settled = std::move(now);
            if (!unchanged) {
                why = noGameYet(settled, installs);
                if (why.empty()) {
                    return std::nullopt;
                }
            }
            if (!said) {
                progress.note(why + "; waiting for a game to be chosen in the window (saved in " +
                              printable(settled.settingsFile) + ")" +
                              (installs.empty() ? "" : ", or name one as GAME_DIR:"));
                if (!installs.empty() && !commandLine.quiet) {
                    printInstalls(stderr, installs);
                }
                said = true;
            }
            if (!change.wait(stop)) {
                progress.summary("stopped before a game was chosen");
                return kSucceeded;
            }
        }
    } catch (const std::exception& error) {
        progress.problem(printable(error.what()));
        return kFailed;
    }
}

int watchConversion(const Choices& choices, unsigned jobs, bool quiet, Progress& progress) {
    // A game is running beside us: it must not feel the work.
    if (!lowerThreadPriority()) {
        progress.note("cannot lower the priority; watching at normal priority");
    }
    StopSignal stop;
    // Set before the handler is installed, because the handler uses the pointer without testing
    // it.
    g_watchStop = &stop;
    catchInterrupts(onWatchInterrupt);

    Report report(progress, true);
    WatchLines lines(report, progress, quiet);
    progress.note("watching " + printable(resolvePath(choices.gameDirectory)) +
                  " for new screenshots");
    try {
        watchScreenshots(choices, stop, &lines, jobs);
    } catch (const std::exception&) {
        // Taken inside the handler, where current_exception() is the error just caught. This way
        // out prints no summary.
        return stoppedBy(std::current_exception(), choices.gameDirectory, progress);
    }
    progress.summary("stopped; " + report.summary().text());
    return kSucceeded;
}

}  // namespace pelliwick::cli
