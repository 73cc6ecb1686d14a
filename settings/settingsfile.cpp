#include "settings/settingsfile.h"

#include "base/pathterms.h"
#include "ini/inifile.h"
#include "os/filesystem.h"
#include "os/userfolders.h"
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
    choices.gameDirectory =
        withHomeExpanded(ini.readString(section, kGameDirectory, defaultGameDirectory));
    choices.destination = withHomeExpanded(
        ini.readString(section, kDestinationDirectory, choices.gameDirectory + kScreenShotsFolder));
    choices.rename = ini.readBool(section, kRename, false);
    choices.autoConvert = ini.readBool(section, kAutoConvert, false);
    choices.mode = conversionModeAt(ini.readInteger(section, kConversionMode, 0));
    choices.gameType = gameTypeAt(ini.readInteger(section, kGameType, 0));
    // A word or a number this program does not know (a newer one's, a hand's) reads as the default.
    choices.format =
        formatFromWord(ini.readString(section, kFormat, "")).value_or(kDefaultOutputFormat);
    const std::optional<QualityRange> range = qualityRange(choices.format);
    const std::int32_t quality = ini.readInteger(section, kQuality, 0);
    if (range && range->contains(quality)) {
        choices.quality = quality;
    }
    choices.timeInPicture = ini.readBool(section, kTimeInPicture, false);
    choices.nameTemplate = ini.readString(section, kTemplate, "");
    choices.keepOriginal = ini.readBool(section, kKeepOriginal, false);
    return choices;
}

bool holdsSavedChoices(const SettingsPlace& place) {
    if (!fileExists(place.path)) {
        return false;
    }
    const IniFile ini(place.path);
    for (const std::string_view key :
         {kGameDirectory, kDestinationDirectory, kConversionMode, kGameType, kRename, kAutoConvert,
          kFormat, kQuality, kTimeInPicture, kTemplate, kKeepOriginal}) {
        if (ini.hasKey(place.section, key)) {
            return true;
        }
    }
    return false;
}

}  // namespace pelliwick
