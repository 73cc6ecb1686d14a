// Installation discovery: finding the game's folder beside the executable (detectLocalInstall),
// in the Wine prefix (installFolderInPrefix: its registry, then the default folders; see
// prefixinstalls.h) or among the installs found elsewhere (findInstall), and the Search button
// (ButtonSearchClick). Results go into the user's choices; what must be asked or told goes to the
// person through DiscoveryPrompts.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "choices/choices.h"
#include "choices/userprompts.h"
#include "discovery/foundinstall.h"
#include "wine/wineprefix.h"

namespace pelliwick {

// What discovery asks of the person, beyond a question and a piece of information.
class DiscoveryPrompts : public UserPrompts {
public:
    // Lets the user pick one of several installs of the chosen game (each folder with where it
    // came from); the index picked, or nothing when the user declined.
    virtual std::optional<std::size_t> chooseInstall(const std::vector<FoundInstall>& installs) = 0;
    // Whether the game and its folder are fixed: the program lies in a game's folder, so that
    // game is the only choice (the window locks both and offers no Search).
    virtual void gameChoiceFixed(bool fixed) = 0;
};

// Whether the executable at `executablePath` (a host path) lies in a game's installation folder
// or in its system folder, or else whether the path it was started by (`startedByPath`, such as a
// link to it in a game's System folder) does; when so, sets the game directory and the game type
// (within one folder, the last matching probe wins). Always tells the prompts whether the game
// choice is now fixed (exactly when something was found). A path without a folder (empty when the
// executable could not be read) matches nothing. Never fails.
bool detectLocalInstall(Choices& choices, DiscoveryPrompts& prompts,
                        std::string_view executablePath, std::string_view startedByPath = {});

// The folder of `game` in `prefix`: the first gamesInPrefix gives (the one its registry names,
// else the first default folder whose executable exists); nothing when there is none.
// Errors: ERegistryException "Invalid data type for ''" when the game's command is of the wrong
// type, whatever else the prefix holds.
std::optional<std::string> installFolderInPrefix(const WinePrefix& prefix, GameType game);

// Puts the folder of the chosen game type into the game directory: the one installFolderInPrefix
// gives, else the first of `others` (the installs found elsewhere, see findAllInstalls) of that
// game; returns whether it did. Changes nothing when it returns false.
// Errors: those of installFolderInPrefix.
bool findInstall(Choices& choices, const WinePrefix& prefix,
                 const std::vector<FoundInstall>& others = {});

// The Search button: the installs of the chosen game, the prefix's own (installFolderInPrefix)
// first and then `others`, each folder once. With one, the game directory becomes its folder; with
// several, the user picks one (prompts.chooseInstall) and declining changes nothing; then the
// destination becomes the game directory with a trailing "/" and "ScreenShots/". When nothing is
// found, the information box says so and nothing changes.
// Errors: those of installFolderInPrefix, with nothing changed.
void searchForGame(Choices& choices, DiscoveryPrompts& prompts, const WinePrefix& prefix,
                   const std::vector<FoundInstall>& others = {});

}  // namespace pelliwick
