#include "settings/settings.h"

#include <exception>
#include <string>

#include "base/exceptions.h"
#include "base/pathterms.h"
#include "ini/inifile.h"
#include "os/filesystem.h"
#include "os/userfolders.h"
#include "settings/settingsfile.h"
#include "settings/settingskeys.h"

namespace pelliwick {

using namespace settingskeys;

void loadSettings(Choices& choices, UserPrompts& prompts, const SettingsPlace& place,
                  std::string_view defaultGameDirectory) {
    const std::optional<Choices> saved = readSavedChoices(place, defaultGameDirectory);
    if (!saved) {
        return;
    }
    choices.gameDirectory = saved->gameDirectory;
    choices.destination = saved->destination;

    // Asked whatever the conversion mode, also when the destination is not in use.
    if (!folderExists(choices.destination) &&
        prompts.confirm(std::string(kCreateDestinationQuestion))) {
        createDestinationFolder(choices.destination);
    }

    choices.rename = saved->rename;
    choices.autoConvert = saved->autoConvert;
    choices.mode = saved->mode;
    choices.gameType = saved->gameType;
    choices.format = saved->format;
    choices.quality = saved->quality;
    choices.timeInPicture = saved->timeInPicture;
    choices.nameTemplate = saved->nameTemplate;
    choices.keepOriginal = saved->keepOriginal;
}

namespace {

// Only what differs from the default is kept, and a key that went back to it goes, so that the
// file is what a program without these choices would have written.
void saveOutputChoices(IniFile& ini, const std::string& section, const Choices& choices) {
    if (isDefaultFormat(choices.format)) {
        ini.deleteKey(section, kFormat);
    } else {
        ini.writeString(section, kFormat, formatWord(choices.format));
    }
    if (!choices.quality || isDefaultQuality(choices.format, *choices.quality)) {
        ini.deleteKey(section, kQuality);
    } else {
        ini.writeInteger(section, kQuality, *choices.quality);
    }
    if (choices.timeInPicture) {
        ini.writeBool(section, kTimeInPicture, true);
    } else {
        ini.deleteKey(section, kTimeInPicture);
    }
    if (!choices.nameTemplate.empty()) {
        ini.writeString(section, kTemplate, choices.nameTemplate);
    } else {
        ini.deleteKey(section, kTemplate);
    }
    if (choices.keepOriginal) {
        ini.writeBool(section, kKeepOriginal, true);
    } else {
        ini.deleteKey(section, kKeepOriginal);
    }
}

}  // namespace

void saveSettings(const Choices& choices, const SettingsPlace& place, bool trayNoteShown) {
    // The per-user folder may not be there yet; beside the executable it always is.
    const std::string folder = folderPart(place.path);
    if (!folder.empty() && !folderExists(folder)) {
        forceDirectories(folder);
    }
    IniFile ini(place.path);
    const std::string& section = place.section;
    ini.writeString(section, kGameDirectory, choices.gameDirectory);
    ini.writeString(section, kDestinationDirectory, choices.destination);
    ini.writeInteger(section, kConversionMode, indexOf(choices.mode));
    ini.writeInteger(section, kGameType, indexOf(choices.gameType));
    ini.writeBool(section, kRename, choices.rename);
    // Off and never stored: the file stays as a window without the choice would leave it.
    const bool stored =
        ini.readBool(section, kAutoConvert, false) == ini.readBool(section, kAutoConvert, true);
    if (choices.autoConvert || stored) {
        ini.writeBool(section, kAutoConvert, choices.autoConvert);
    }
    saveOutputChoices(ini, section, choices);
    if (trayNoteShown) {
        ini.writeBool(section, kTrayNoteShown, true);
    }
    // Unlike a plain release, a failure to reach the disk here is the user's settings lost.
    ini.updateFile();
}

bool trayNoteShown(const SettingsPlace& place) {
    return fileExists(place.path) &&
           IniFile(place.path).readBool(place.section, kTrayNoteShown, false);
}

void createDestinationFolder(const std::string& folder) {
    if (folder.empty()) {
        throw EInOutError("Unable to create directory");
    }
    // A folder typed "~/…" in the window is the home's, never one named "~" in the working folder.
    forceDirectories(withHomeExpanded(folder));
}

}  // namespace pelliwick
