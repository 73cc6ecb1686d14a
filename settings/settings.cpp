#include "settings/settings.h"

#include <exception>
#include <string>

#include "base/pathterms.h"
#include "ini/inifile.h"
#include "os/filesystem.h"
#include "settings/settingsfile.h"
#include "settings/settingskeys.h"

namespace pelliwick {

using namespace settingskeys;

void loadSettings(SettingsHost& host, const SettingsPlace& place,
                  std::string_view defaultGameDirectory) {
    const std::optional<SavedChoices> saved = readSavedChoices(place, defaultGameDirectory);
    if (!saved) {
        return;
    }
    host.setGameDirectoryText(saved->gameDirectory);
    host.setDestinationDirectoryText(saved->destinationDirectory);

    // Asked whatever the conversion mode, also when the destination is not in use.
    if (!folderExists(host.destinationDirectoryText()) &&
        host.confirm(std::string(kCreateDestinationQuestion))) {
        forceDirectories(host.destinationDirectoryText());
    }

    host.setRenameChecked(saved->rename);
    host.setAutoConvertChecked(saved->autoConvert);

    // A stored selection that cannot be applied must not keep the window from starting.
    try {
        host.selectConversionMode(indexOf(saved->conversionMode));
    } catch (const std::exception&) {
        host.selectConversionMode(0);
    }
    try {
        host.selectGameType(indexOf(saved->gameType));
    } catch (const std::exception&) {
        host.selectGameType(0);
    }
}

void saveSettings(const SettingsHost& host, const SettingsPlace& place) {
    // The per-user folder may not be there yet; beside the executable it always is.
    const std::string folder = folderPart(place.path);
    if (!folder.empty() && !folderExists(folder)) {
        forceDirectories(folder);
    }
    IniFile ini(place.path);
    const std::string& section = place.section;
    ini.writeString(section, kGameDirectory, host.gameDirectoryText());
    ini.writeString(section, kDestinationDirectory, host.destinationDirectoryText());
    ini.writeInteger(section, kConversionMode, indexOf(host.conversionMode()));
    ini.writeInteger(section, kGameType, indexOf(host.gameType()));
    ini.writeBool(section, kRename, host.renameChecked());
    // Off and never stored: the file stays as a window without the choice would leave it.
    const bool stored = ini.readBool(section, kAutoConvert, false) ==
                        ini.readBool(section, kAutoConvert, true);
    if (host.autoConvertChecked() || stored) {
        ini.writeBool(section, kAutoConvert, host.autoConvertChecked());
    }
    // Unlike a plain release, a failure to reach the disk here is the user's settings lost.
    ini.updateFile();
}

}  // namespace pelliwick
