/*
 * Restores the saved choices from an INI file, falling back to a default for each value that is
 * absent. readSettingsFile sends its reads through one SectionReader, which also remembers whether
 * the section held one of the keys asked for; readSavedChoices then drops that flag. The order of
 * the reads matters: the game directory feeds the destination's default, and the format decides
 * which qualities are accepted.
 */
#include "settings/settingsfile.h"

#include <cstdint>
#include <utility>

#include "base/pathterms.h"
#include "ini/inifile.h"
#include "os/filesystem.h"
#include "os/userfolders.h"
#include "settings/settingskeys.h"

namespace pelliwick {

using namespace settingskeys;

// Both the file name and the section come from the path passed on, so the front end's own name is
// first swapped for the window's: "/home/u/bin/pelliwick-convert" becomes "/home/u/bin/pelliwick",
// whose file beside it is "pelliwick.INI".
SettingsPlace windowSettingsPlace(std::string_view executableBeside) {
    return settingsPlaceFor(folderPart(executableBeside) + "pelliwick");
}

std::string defaultGameDirectory(const WinePrefix& prefix) {
    return prefix.hostPath(kDefaultGameFolder);
}

namespace {

// Reads the section's values, noting whether any was there: what counts as a saved choice is
// exactly what the choices are read from, with no list of the keys to keep beside the reads.
class SectionReader {
public:
    SectionReader(const IniFile& ini, const std::string& section)
        : m_ini(ini), m_section(section) {}

    std::string text(std::string_view key, std::string_view defaultValue) {
        note(key);
        return m_ini.readString(m_section, key, defaultValue);
    }
    std::int32_t number(std::string_view key) {
        note(key);
        return m_ini.readInteger(m_section, key, 0);
    }
    bool flag(std::string_view key) {
        note(key);
        return m_ini.readBool(m_section, key, false);
    }
    bool anyHeld() const { return m_anyHeld; }

private:
    void note(std::string_view key) { m_anyHeld = m_anyHeld || m_ini.hasKey(m_section, key); }

    // Held by reference: the file and the section name must outlive the reader.
    const IniFile& m_ini;
    const std::string& m_section;
    bool m_anyHeld = false;
};

}  // namespace

std::optional<SavedChoices> readSettingsFile(const SettingsPlace& place,
                                             std::string_view defaultGameDirectory) {
    if (!fileExists(place.path)) {
        return std::nullopt;
    }
    const IniFile ini(place.path);
    SectionReader read(ini, place.section);
    Choices choices;
    choices.gameDirectory = withHomeExpanded(read.text(kGameDirectory, defaultGameDirectory));
    choices.destination = withHomeExpanded(
        read.text(kDestinationDirectory, choices.gameDirectory + kScreenShotsFolder));
    choices.rename = read.flag(kRename);
    choices.autoConvert = read.flag(kAutoConvert);
    choices.mode = conversionModeAt(read.number(kConversionMode));
    choices.gameType = gameTypeAt(read.number(kGameType));
    // A word or a number this program does not know (a newer one's, a hand's) reads as the default.
    choices.format = formatFromWord(read.text(kFormat, "")).value_or(kDefaultOutputFormat);
    const std::optional<QualityRange> range = qualityRange(choices.format);
    // Read even when the format has no range, so that a Quality key still counts towards anyHeld;
    // a number outside the range leaves choices.quality as Choices starts it.
    const std::int32_t quality = read.number(kQuality);
    if (range && range->contains(quality)) {
        choices.quality = quality;
    }
    choices.timeInPicture = read.flag(kTimeInPicture);
    choices.nameTemplate = read.text(kTemplate, "");
    choices.keepOriginal = read.flag(kKeepOriginal);
    // anyHeld is complete only after the last read above, so a new read belongs before this line.
    return SavedChoices{.choices = std::move(choices), .anyHeld = read.anyHeld()};
}

std::optional<Choices> readSavedChoices(const SettingsPlace& place,
                                        std::string_view defaultGameDirectory) {
    std::optional<SavedChoices> saved = readSettingsFile(place, defaultGameDirectory);
    if (!saved) {
        return std::nullopt;
    }
    return std::move(saved->choices);
}

}  // namespace pelliwick
