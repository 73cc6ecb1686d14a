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

void runStartup(StartupHost& host, const StartupEnvironment& environment) {
    bool settled = false;
    const bool settingsMissing = !fileExists(environment.settings.path);

    host.selectConversionMode(0);
    loadSettings(host, environment.settings, defaultGameDirectory(environment.prefix));

    if (!detectLocalInstall(host, environment.executablePath, environment.startedByPath)) {
        if (!settingsMissing) {
            if (const RestoredFolderCheck* check = restoredFolderCheck(host.gameType())) {
                // The restored text normally ends in "/" already; the doubled delimiter this
                // gives is one to the file system.
                // Only a real No keeps the invalid folder; a closed box searches.
                settled = fileExists(host.gameDirectoryText() + check->executableTail) ||
                          host.ask(check->invalidQuestion) == Answer::No;
            }
        }
        if (!settled) {
            // Each game's first install is offered, the prefix's own before any other place's.
            const std::vector<FoundInstall> others = findAllInstalls(environment.places);
            for (int type = 0; type < host.gameTypeCount() && !settled; ++type) {
                host.selectGameType(type);
                if (findInstall(host, environment.prefix, others)) {
                    settled = host.confirm(
                        folderFoundQuestion(host.gameTypeItemText(type), host.gameDirectoryText()));
                }
            }
            if (!settled) {
                host.selectConversionMode(0);
            }
        }
    }

    host.setGameDirectoryText(includeTrailingDelimiter(host.gameDirectoryText()));
    if (host.destinationDirectoryText().empty()) {
        host.setDestinationDirectoryText(host.gameDirectoryText() + kScreenShotsFolder);
    }
}

}  // namespace pelliwick
