// What a Wine prefix holds of the games, looked up as Windows programs look them up: the folder
// named by the command the prefix's registry keeps for opening each game's map files, then the
// folders the games' installers use by default. Both games' commands come from one reading of the
// registry files. Start-up, the Search button and the search of every place (--list-games) all look
// into a prefix through here.
//
// Registry values and default folders are Windows texts inside the prefix: the game folder is cut
// from the command as Windows text ("D:\Games\UT2003\System\UT2003.exe %1" gives
// "D:\Games\UT2003\"), then mapped to a host path through the prefix (drive through dosdevices,
// the rest resolved case-insensitively, a trailing "\" kept as "/"). A value with no place on the
// host (a cut without a drive letter, as "UT2003.exe %1", "\\server\share\..." or
// "%SystemDrive%\..." give) counts as no value at all.
//
// A command of the wrong type (see wine/wineregistry.h) names no folder and sets the game's
// `invalidType`; the default folders count all the same, and the other game is not touched by it.
// The lookup of one game (installFolderInPrefix: start-up, the Search button) raises it; the
// search across every place takes it for one prefix's fault and goes on.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "choices/choices.h"
#include "wine/wineprefix.h"

namespace pelliwick {

// A folder of a game in a prefix.
struct PrefixFolder {
    std::string folder;  // a host path
    // The source word of an install found there when the folder has one of its own ("gog" for
    // GOG's default folder); empty when it is the prefix's.
    std::string_view source;

    bool operator==(const PrefixFolder&) const = default;
};

// What a prefix holds of one game.
struct GameInPrefix {
    // The folder the registry's command names (whether or not it exists), then each default folder
    // whose executable exists, in that order.
    std::vector<PrefixFolder> folders;
    // The command's default value is of the wrong type.
    bool invalidType = false;
};

// What `prefix` holds of each game, at the index of its game type. A prefix that is missing or
// refused, and registry files that are missing, unreadable or malformed, hold nothing. Never fails.
std::array<GameInPrefix, kGameTypeCount> gamesInPrefix(const WinePrefix& prefix);

// The game folder, as Windows text, named by a map files' open command. The executable's path is
// taken from inside the quotes when the command starts with one, else up to the first ".exe"
// that ends a word, else the whole command; then the last "\" and what follows go, and then the
// last folder name (its "\" before it stays). Never fails.
std::string gameFolderFromCommand(std::string_view command);

}  // namespace pelliwick
