#include "settings/settingsfile.h"

#include "base/pathterms.h"
#include "ini/inifile.h"
#include "os/filesystem.h"
#include "settings/settingskeys.h"

namespace pelliwick {

using namespace settingskeys;

SettingsPlace windowSettingsPlace(std::string_view executableBeside) {
    return settingsPlaceFor(folderPart(executableBeside) + "pelliwick");
}

std::string defaultGameDirectory(const WinePrefix& prefix) {
    return prefix.hostPath(kDefaultGameFolder);
}

std::optional<Choices> readSavedChoices(const SettingsPlace& place,
                                        std::string_view defaultGameDirectory) {
    if (!fileExists(place.path)) {
        return std::nullopt;
    }
    const IniFile ini(place.path);
    const std::string& section = place.section;
    Choices choices;
    choices.gameDirectory = ini.readString(section, kGameDirectory, defaultGameDirectory);
    choices.destination =
        ini.readString(section, kDestinationDirectory, choices.gameDirectory + kScreenShotsFolder);
    choices.rename = ini.readBool(section, kRename, false);
    choices.autoConvert = ini.readBool(section, kAutoConvert, false);
    choices.mode = conversionModeAt(ini.readInteger(section, kConversionMode, 0));
    choices.gameType = gameTypeAt(ini.readInteger(section, kGameType, 0));
    return choices;
}

}  // namespace pelliwick
