#include "cli/choicesources.h"

#include <filesystem>
#include <system_error>

#include "cli/listgames.h"
#include "cli/printable.h"
#include "discovery/gameplaces.h"
#include "os/executable.h"
#include "os/filesystem.h"
#include "os/userfolders.h"
#include "settings/settingsfile.h"
#include "wine/wineprefix.h"

namespace pelliwick::cli {

std::string SettledChoices::origin(Choice choice) const {
    if (!fromSettings.has(choice)) {
        return {};
    }
    return " (saved in " + printable(settingsFile) + ")";
}

std::string SettledChoices::settingsLine() const {
    if (settingsFile.empty()) {
        return {};
    }
    if (settingsFound) {
        return "settings from " + printable(settingsFile);
    }
    if (settingsEmpty) {
        return "no saved settings in " + printable(settingsFile) + ": it holds no [" +
               printable(settingsSection) + "] values";
    }
    return "no saved settings (looked for " + printable(settingsFile) + ")";
}

std::string SettledChoices::gameLine() const {
    // Whole, as a folder given relative to where the shell stands is the one the run works on.
    std::string folder = choices.gameDirectory;
    if (!folder.empty() && folder.front() != '/') {
        std::error_code error;
        const std::filesystem::path current = std::filesystem::current_path(error);
        if (!error) {
            folder = (current / folder).lexically_normal().string();
        }
    }
    std::string line = "game folder: " + listedFolder(folder);
    if (!gameFound.empty()) {
        return line + " (the one game found)";
    }
    return line + origin(Choice::GameDirectory);
}

SettledChoices settleChoices(const CommandLine& commandLine) {
    SettledChoices settled;
    settled.choices = commandLine.choices;
    // Read as every run reads them (the settings file's are already), so that each check and
    // message names the folder meant; a quoted "~/…" the shell left alone is the home's too.
    settled.choices.gameDirectory = withHomeExpanded(settled.choices.gameDirectory);
    settled.choices.destination = withHomeExpanded(settled.choices.destination);
    settled.given = commandLine.given;
    const ChoiceSet& given = commandLine.given;
    const bool everyChoiceGiven =
        given.has(Choice::GameDirectory) && given.has(Choice::Destination) &&
        given.has(Choice::Mode) && given.has(Choice::Rename) && given.has(Choice::Format) &&
        given.has(Choice::TimeInPicture) && given.has(Choice::Template) &&
        given.has(Choice::KeepOriginal) &&
        (given.has(Choice::Quality) || !takesQuality(commandLine.choices.format));
    if (everyChoiceGiven) {
        return settled;
    }
    const WinePrefix prefix = WinePrefix::fromEnvironment(processWineEnvironment());
    if (prefix.refused()) {
        settled.prefixRefusal = prefix.refusal();
    }
    const SettingsPlace place = windowSettingsPlace(executablePath());
    settled.settingsFile = place.path;
    settled.settingsSection = place.section;
    const std::optional<SavedChoices> file = readSettingsFile(place, defaultGameDirectory(prefix));
    if (!file) {
        return settled;
    }
    if (!file->anyHeld) {
        // A file that names no game must not send the run to the default folder as if it did.
        settled.settingsEmpty = true;
        return settled;
    }
    const Choices& saved = file->choices;
    settled.settingsFound = true;
    Choices& choices = settled.choices;
    const auto take = [&](Choice choice, auto& value, const auto& savedValue) {
        if (!given.has(choice)) {
            value = savedValue;
            settled.fromSettings.add(choice);
        }
    };
    take(Choice::GameDirectory, choices.gameDirectory, saved.gameDirectory);
    take(Choice::Destination, choices.destination, saved.destination);
    take(Choice::Mode, choices.mode, saved.mode);
    take(Choice::Rename, choices.rename, saved.rename);
    take(Choice::Format, choices.format, saved.format);
    // A quality saved is the saved format's: another format given starts from its own default.
    if (saved.quality && choices.format == saved.format) {
        take(Choice::Quality, choices.quality, saved.quality);
    }
    take(Choice::TimeInPicture, choices.timeInPicture, saved.timeInPicture);
    take(Choice::Template, choices.nameTemplate, saved.nameTemplate);
    take(Choice::KeepOriginal, choices.keepOriginal, saved.keepOriginal);
    // Saved with the folder: which game it is, and the window's own choice to watch.
    if (!given.has(Choice::GameDirectory)) {
        choices.gameType = saved.gameType;
    }
    choices.autoConvert = saved.autoConvert;
    return settled;
}

std::vector<FoundInstall> takeTheOnlyInstall(SettledChoices& settled) {
    std::vector<FoundInstall> installs = findAllInstalls(processPlacesEnvironment());
    // With no install or several, settled is left as it was; the returned list tells the caller
    // which.
    if (installs.size() == 1) {
        settled.choices.gameDirectory = installs.front().folder;
        settled.choices.gameType = installs.front().game;
        settled.gameFound = installs.front().folder;
    }
    return installs;
}

bool isNoGameChosen(const SettledChoices& settled) {
    return settled.fromSettings.has(Choice::GameDirectory) &&
           namesNoGameFolder(settled.choices.gameDirectory);
}

}  // namespace pelliwick::cli
