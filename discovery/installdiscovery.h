// Installation discovery: finding the game's folder beside the executable (detectLocalInstall),
// through the command the registry holds for opening the game's map files or at the game's
// default folder (findInstall), and the Search button (ButtonSearchClick). Results go only into
// the window's controls, through DiscoveryHost.
//
// Registry values and default folders are Windows texts inside the Wine prefix: the game folder
// is cut from the command as Windows text ("D:\Games\UT2003\System\UT2003.exe %1" gives
// "D:\Games\UT2003\"), then mapped to a host path through the prefix (drive through dosdevices,
// the rest resolved case-insensitively, a trailing "\" kept as "/"). A value with no place on the
// host (a cut without a drive letter, as "UT2003.exe %1", "\\server\share\..." or
// "%SystemDrive%\..." give) counts as no value at all.
#pragma once

#include <string>
#include <string_view>

#include "discovery/discoveryhost.h"
#include "formats/wineprefix.h"

namespace pelliwick {

// What discovery knows of one game type (the index of the game-type group).
struct GameInstallInfo {
    std::string_view registryKey;           // under the classes root, Windows text
    std::string_view defaultExecutable;     // Windows text
    std::string_view defaultGameDirectory;  // Windows text, no trailing delimiter
};

// The row of a game type, or nullptr for none.
const GameInstallInfo* gameInstallInfo(GameType gameType);

// The game folder, as Windows text, named by a map files' open command. The executable's path is
// taken from inside the quotes when the command starts with one, else up to the first ".exe"
// that ends a word, else the whole command; then the last "\" and what follows go, and then the
// last folder name (its "\" before it stays). Never fails.
std::string gameFolderFromCommand(std::string_view command);

// Whether the executable at `executablePath` (a host path) lies in a game's installation folder
// or in its system folder, or else whether the path it was started by (`startedByPath`, such as a
// link to it in a game's System folder) does; when so, sets the game directory and the game type
// (within one folder, the last matching probe wins). Always runs RadioGroupVersionClick, enables
// the game choice and shows the Search button exactly when nothing was found. A path without a
// folder (empty when the executable could not be read) matches nothing. Never fails.
bool detectLocalInstall(DiscoveryHost& host, std::string_view executablePath,
                        std::string_view startedByPath = {});

// Puts the folder of the selected game type, taken from the registry of `prefix` when its value
// maps to a host path, or else from the game's default folder when its executable exists, into
// the game directory text; returns whether it did. Changes nothing when it returns false.
// Errors: ERegistryException "Invalid data type for ''" when the command's default value is
// neither a string nor an expandable string.
bool findInstall(DiscoveryHost& host, const WinePrefix& prefix);

// The Search button: findInstall, then the destination becomes the game directory with a trailing
// "/" and "ScreenShots/"; when nothing is found, the information box says so and nothing changes.
// Errors: those of findInstall, with nothing changed.
void searchForGame(DiscoveryHost& host, const WinePrefix& prefix);

}  // namespace pelliwick
