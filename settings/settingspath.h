// Where the settings live: the executable's path with its extension replaced by ".INI", beside the
// executable; or, for an installed copy, the same file name in the per-user configuration folder
// ($XDG_CONFIG_HOME/pelliwick/, by default ~/.config/pelliwick/). A copy is installed when it lies
// in a system folder (under /usr or /opt), whatever that folder lets us write (root may write
// anywhere, and a file it left in /usr/bin would outlive the package), or when its folder cannot
// be written and holds no file yet.
#pragma once

#include <string>
#include <string_view>

namespace pelliwick {

// The settings file and the section holding the program's values.
struct SettingsPlace {
    std::string path;
    std::string section;
};

// The executable's path with the extension of its file name (from the last "." on; a "." in a
// folder name does not count) replaced by ".INI", or ".INI" appended when it has none.
std::string settingsPathBeside(std::string_view executablePath);

// The per-user configuration folder: an absolute $XDG_CONFIG_HOME, else <home>/.config; empty when
// neither is known.
std::string userConfigFolder(std::string_view xdgConfigHome, std::string_view home);
// The same for this process: its $XDG_CONFIG_HOME and the user's home folder.
std::string processUserConfigFolder();

// Whether the executable lies under /usr or /opt, where packages install programs.
bool inSystemFolder(std::string_view executablePath);

// The choice itself, given what the host says about the place beside the executable.
std::string chooseSettingsPath(std::string_view executablePath, bool fileBesideExists,
                               bool folderBesideWritable, std::string_view configFolder);

// The settings file and section for the given executable, asking the host's file system and
// environment. Never fails.
SettingsPlace settingsPlaceFor(std::string_view executablePath);

}  // namespace pelliwick
