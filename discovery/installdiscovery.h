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

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/discoveryhost.h"
#include "wine/wineprefix.h"

namespace pelliwick {

// A folder a game's installer puts it in by default, found by its executable. Windows text.
struct DefaultFolder {
    std::string_view executable;
    std::string_view gameDirectory;  // no trailing delimiter
    std::string_view source;         // when set, the source word of an install found there
};

// What discovery knows of one game type (the index of the game-type group).
struct GameInstallInfo {
    std::string_view registryKey;  // under the classes root, Windows text
    // The game's own default folder first, then other installers' (unused rows are empty).
    std::array<DefaultFolder, 2> defaultFolders;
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

// The folder of `game` in `prefix`: the one its registry names when the value maps to a host
// path, or else the first default folder whose executable exists; nothing when neither.
// Errors: ERegistryException "Invalid data type for ''" when the command's default value is
// neither a string nor an expandable string.
std::optional<std::string> installFolderInPrefix(const WinePrefix& prefix, GameType game);

// Puts the folder of the selected game type into the game directory text: the one
// installFolderInPrefix gives, else the first of `others` (the installs found elsewhere, see
// findAllInstalls) of that game; returns whether it did. Changes nothing when it returns false.
// Errors: those of installFolderInPrefix.
bool findInstall(DiscoveryHost& host, const WinePrefix& prefix,
                 const std::vector<FoundInstall>& others = {});

// The Search button: the installs of the selected game, the prefix's own (installFolderInPrefix)
// first and then `others`, each folder once. With one, the game directory becomes its folder; with
// several, the user picks one (host.chooseInstall) and declining changes nothing; then the
// destination becomes the game directory with a trailing "/" and "ScreenShots/". When nothing is
// found, the information box says so and nothing changes.
// Errors: those of installFolderInPrefix, with nothing changed.
void searchForGame(DiscoveryHost& host, const WinePrefix& prefix,
                   const std::vector<FoundInstall>& others = {});

}  // namespace pelliwick
