// Installation discovery: finding the game's folder beside the executable (detectLocalInstall),
// in the Wine prefix (installFolderInPrefix: its registry, then the default folders; see
// prefixinstalls.h) or among the installs found elsewhere (findInstall), and the Search button
// (ButtonSearchClick). Results go only into the window's controls, through DiscoveryHost.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/discoveryhost.h"
#include "wine/wineprefix.h"

namespace pelliwick {

// Whether the executable at `executablePath` (a host path) lies in a game's installation folder
// or in its system folder, or else whether the path it was started by (`startedByPath`, such as a
// link to it in a game's System folder) does; when so, sets the game directory and the game type
// (within one folder, the last matching probe wins). Always runs RadioGroupVersionClick, enables
// the game choice and shows the Search button exactly when nothing was found. A path without a
// folder (empty when the executable could not be read) matches nothing. Never fails.
bool detectLocalInstall(DiscoveryHost& host, std::string_view executablePath,
                        std::string_view startedByPath = {});

// The folder of `game` in `prefix`: the first gamesInPrefix gives (the one its registry names,
// else the first default folder whose executable exists); nothing when there is none.
// Errors: ERegistryException "Invalid data type for ''" when the game's command is of the wrong
// type, whatever else the prefix holds.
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
