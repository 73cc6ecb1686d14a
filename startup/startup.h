// The start-up sequence (FormCreate): restores the settings, settles the game directory and game
// type, and fills in a missing destination, asking every question before the window is shown.
// Qt-free: it works on the window through StartupHost.
#pragma once

#include <string>

#include "startup/startuphost.h"
#include "formats/wineprefix.h"
#include "settings/settingspath.h"

namespace pelliwick {

// Where the sequence looks: the running executable, its settings file and the Wine prefix that
// holds the games and their registry.
struct StartupEnvironment {
    std::string executablePath;
    SettingsPlace settings;
    WinePrefix prefix;
};

// The environment of the running program.
StartupEnvironment processStartupEnvironment();

// The folder-found question for game type `itemText` found in `gameDirectory`.
std::string folderFoundQuestion(const std::string& itemText, const std::string& gameDirectory);

// Runs the sequence. Errors ("Invalid data type for ''" from the registry, "Unable to create
// directory" from the settings) end it at that point and pass to the caller, which shows them;
// the controls keep the state reached.
void runStartup(StartupHost& host, const StartupEnvironment& environment);

}  // namespace pelliwick
