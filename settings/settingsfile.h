// The saved choices read without a window, for front ends such as the command line that take
// their defaults from the same settings file as the window.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "choices/choices.h"
#include "settings/settingspath.h"
#include "wine/wineprefix.h"

namespace pelliwick {

// The window's settings place for a front end installed beside the window's executable
// ("pelliwick" in the same folder), such as pelliwick-convert. Never fails.
SettingsPlace windowSettingsPlace(std::string_view executableBeside);

// The game directory when none was saved: the prefix's mapping of C:\\UT2003\\.
std::string defaultGameDirectory(const WinePrefix& prefix);

// What the settings file at a place holds of the choices.
struct SavedChoices {
    // As the window would restore them (same defaults, selections clamped to their items, a
    // negative one to -1), without asking or creating anything.
    Choices choices;
    // Whether the place's section holds any value the choices are read from: without one (or
    // without the section), `choices` are nothing but the defaults.
    bool anyHeld = false;
};

// The saved choices, read in one pass over the file. Nothing when the file does not exist. Never
// fails: an unreadable file gives the defaults, and holds none.
std::optional<SavedChoices> readSettingsFile(const SettingsPlace& place,
                                             std::string_view defaultGameDirectory);

// The choices of readSettingsFile alone.
std::optional<Choices> readSavedChoices(const SettingsPlace& place,
                                        std::string_view defaultGameDirectory);

}  // namespace pelliwick
