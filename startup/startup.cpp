#include "startup/startup.h"

#include <filesystem>
#include <system_error>

#include "base/pathterms.h"
#include "discovery/installdiscovery.h"
#include "os/executable.h"
#include "os/filesystem.h"
#include "settings/settings.h"
#include "settings/settingsfile.h"

namespace pelliwick {

namespace {

// The executable whose presence under the restored folder shows it is still a game folder, and
// the question asked when it is not.
struct RestoredFolderCheck {
    const char* executableTail;
    const char* invalidQuestion;
};

const RestoredFolderCheck* restoredFolderCheck(GameType gameType) {
    static const RestoredFolderCheck checks[] = {
        {"/system/UT2003.exe",
         "Your UT path appears to be invalid.  Would you like to Search forfor UT2003?"},
        {"/System/UnrealTournament.exe",
         "Your UT path appears to be invalid.  Would you like to Search forfor UT"},
    };
    const int index = indexOf(gameType);
    return (index == 0 || index == 1) ? &checks[index] : nullptr;
}

}  // namespace

StartupEnvironment processStartupEnvironment(std::string_view argv0) {
    const std::string executable = executablePath();
    std::error_code error;  // an unreadable current folder reads as empty: unknown
    return {executable, settingsPlaceFor(executable),
            WinePrefix::fromEnvironment(processWineEnvironment()),
            startedByPath(argv0, std::filesystem::current_path(error).string()),
            processPlacesEnvironment()};
}

std::string folderFoundQuestion(const std::string& itemText, const std::string& gameDirectory) {
    return "Found " + itemText + " in " + gameDirectory +
           ".  Choose \"Yes\" to use this directory, " + " or \"No\" to keep looking?";
}

void runStartup(Choices& choices, DiscoveryPrompts& prompts,
                const StartupEnvironment& environment) {
    bool settled = false;
    const bool settingsMissing = !fileExists(environment.settings.path);

    choices.mode = ConversionMode::Here;
    loadSettings(choices, prompts, environment.settings, defaultGameDirectory(environment.prefix));

    if (!detectLocalInstall(choices, prompts, environment.executablePath,
                            environment.startedByPath)) {
        if (!settingsMissing) {
            if (const RestoredFolderCheck* check = restoredFolderCheck(choices.gameType)) {
                // The restored text normally ends in "/" already; the doubled delimiter this
                // gives is one to the file system.
                // Only a real No keeps the invalid folder; a closed box searches.
                settled = fileExists(choices.gameDirectory + check->executableTail) ||
                          prompts.ask(check->invalidQuestion) == Answer::No;
            }
        }
        if (!settled) {
            // Each game's first install is offered, the prefix's own before any other place's.
            const std::vector<FoundInstall> others = findAllInstalls(environment.places);
            for (int type = 0; type < kGameTypeCount && !settled; ++type) {
                choices.gameType = gameTypeAt(type);
                if (findInstall(choices, environment.prefix, others)) {
                    settled = prompts.confirm(folderFoundQuestion(
                        std::string(gameTypeName(choices.gameType)), choices.gameDirectory));
                }
            }
            if (!settled) {
                choices.mode = ConversionMode::Here;
            }
        }
    }

    choices.gameDirectory = includeTrailingDelimiter(choices.gameDirectory);
    if (choices.destination.empty()) {
        choices.destination = choices.gameDirectory + kScreenShotsFolder;
    }
}

}  // namespace pelliwick
