#include "cli/conversion.h"

#include <unistd.h>

#include <cstdio>
#include <vector>

#include "cli/choicechecks.h"
#include "cli/choicesources.h"
#include "cli/help.h"
#include "cli/listgames.h"
#include "cli/onerun.h"
#include "cli/printable.h"
#include "cli/program.h"
#include "cli/watchrun.h"
#include "convert/conversionrun.h"

namespace pelliwick::cli {

namespace {

// Said before anything else, on its own line.
void say(const std::string& line) {
    std::fprintf(stderr, "%s: %s\n", kProgram, line.c_str());
}

// With no game folder given nor saved, the one install found is the game folder; several are
// listed for the user to name one. The exit status when the run cannot go on.
std::optional<int> findTheGame(SettledChoices& settled) {
    const std::vector<FoundInstall> installs = takeTheOnlyInstall(settled);
    if (installs.empty()) {
        return usageError(noGameFoundReason(0) + " (see --list-games)");
    }
    if (installs.size() > 1) {
        say(noGameFoundReason(installs.size()) + "; name one as GAME_DIR:");
        printInstalls(stderr, installs);
        return kUsage;
    }
    return std::nullopt;
}

}  // namespace

int runConversion(const CommandLine& commandLine) {
    SettledChoices settled = settleChoices(commandLine);
    if (!settled.prefixRefusal.empty()) {
        // Said at once: the default game folder has no prefix to come from.
        say(printable(settled.prefixRefusal));
    }
    if (commandLine.watch) {
        Progress waiting(commandLine.quiet, isatty(STDERR_FILENO) == 1);
        if (const auto status = waitForAGame(commandLine, settled, waiting)) {
            return *status;
        }
    }
    if (!settled.hasGameDirectory()) {
        if (const auto status = findTheGame(settled)) {
            return *status;
        }
    }
    if (settled.choices.mode != ConversionMode::Here && !settled.given.has(Choice::Destination) &&
        !settled.fromSettings.has(Choice::Destination)) {
        return usageError("no destination directory given (-d DIR)");
    }
    if (const auto problem = choicesProblem(settled, commandLine.watch)) {
        say(*problem);
        return kUsage;
    }

    Progress progress(commandLine.quiet, isatty(STDERR_FILENO) == 1);
    // Which game a run works on is said before anything else, wherever the folder came from.
    progress.note(settled.gameLine());
    if (const std::string line = settled.settingsLine(); !line.empty()) {
        progress.note(line);
    }
    for (const std::string& warning : unusedChoices(settled)) {
        progress.note("warning: " + warning);
    }
    // Said once, before the first screenshot, instead of once for each.
    if (const auto problem = destinationProblem(settled)) {
        progress.problem(*problem);
        return kFailed;
    }
    const unsigned jobs = commandLine.jobs.value_or(defaultJobs());
    const Choices& choices = settled.choices;
    if (commandLine.watch) {
        return watchConversion(choices, jobs, commandLine.quiet, progress);
    }
    return convertOnce(choices, jobs, commandLine.dryRun, progress);
}

}  // namespace pelliwick::cli
