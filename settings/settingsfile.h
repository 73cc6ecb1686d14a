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

// The choices as the window would restore them (same defaults, selections clamped to their items,
// a negative one to -1), without asking or creating anything. Nothing when the file does not
// exist. Never fails: an unreadable file gives the defaults.
std::optional<Choices> readSavedChoices(const SettingsPlace& place,
                                        std::string_view defaultGameDirectory);

// Whether the file at the place holds any value the choices are read from: one without the
// place's section, or with none of its values there, gives nothing but the defaults.
bool holdsSavedChoices(const SettingsPlace& place);

}  // namespace pelliwick
