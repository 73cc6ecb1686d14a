// One installation of a game found on the machine, and where it was found.
#pragma once

#include <string>

#include "choices/choices.h"

namespace pelliwick {

struct FoundInstall {
    GameType game = GameType::NoneSelected;
    // The game folder as a host path: cut from a registry command it ends in "/", as findInstall
    // gives it; a folder named by a default or a launcher's file has no trailing "/".
    std::string folder;
    // Where it came from: "wine", "lutris", "bottles", "heroic", "steam", "playonlinux",
    // "phoenicis", "crossover", "gog" (GOG's default folder inside a prefix) or "native".
    std::string source;

    bool operator==(const FoundInstall&) const = default;
};

// "UT2003" or "UT", as the command line names the games.
const char* gameShortName(GameType game);

}  // namespace pelliwick
