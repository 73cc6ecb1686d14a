// The start-up sequence (FormCreate): restores the settings, settles the game directory and game
// type, and fills in a missing destination, asking every question before the window is shown.
// Qt-free: it works on the user's choices, and asks through the discovery prompts.
#pragma once

#include <string>
#include <string_view>

#include "choices/choices.h"
#include "discovery/gameplaces.h"
#include "discovery/installdiscovery.h"
#include "settings/settingspath.h"
#include "wine/wineprefix.h"

namespace pelliwick {

// Where the sequence looks: the running executable, its settings file, the Wine prefix that
// holds the games and their registry, the path the program was started by (a link to it may
// lie in a game's folder), empty when unknown, and the places searched after the prefix (none
// when left empty).
struct StartupEnvironment {
    std::string executablePath;
    SettingsPlace settings;
    WinePrefix prefix;
    std::string startedByPath{};
    PlacesEnvironment places{};
};

// The environment of the running program, started by `argv0` (its argv[0]; empty when unknown),
// taken against the current folder, so call it before anything changes that folder.
StartupEnvironment processStartupEnvironment(std::string_view argv0 = {});

// The folder-found question for game type `itemText` found in `gameDirectory`.
std::string folderFoundQuestion(const std::string& itemText, const std::string& gameDirectory);

// Runs the sequence over `choices` (as the window holds them when it is built). Errors ("Invalid
// data type for ''" from the registry, "Unable to create directory" from the settings) end it at
// that point and pass to the caller, which shows them; `choices` keep the state reached.
void runStartup(Choices& choices, DiscoveryPrompts& prompts, const StartupEnvironment& environment);

}  // namespace pelliwick
