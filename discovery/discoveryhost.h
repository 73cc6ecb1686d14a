// What installation discovery needs of the main window.
#pragma once

#include "choices/choices.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "discovery/foundinstall.h"

namespace pelliwick {

class DiscoveryHost {
public:
    virtual ~DiscoveryHost() = default;

    virtual std::string gameDirectoryText() const = 0;
    virtual void setGameDirectoryText(const std::string& text) = 0;
    virtual void setDestinationDirectoryText(const std::string& text) = 0;
    // Follows the radio selection rule: clamped, handler only on a real change.
    virtual GameType gameType() const = 0;
    virtual void selectGameType(int index) = 0;
    // The game icon and the Search caption follow the selected game type (what the game-type
    // group's click handler does).
    virtual void showGameType() = 0;
    // Enables or disables the game-type group and the game directory field together.
    virtual void setGameChoiceEnabled(bool enabled) = 0;
    virtual void setSearchButtonVisible(bool visible) = 0;
    // The information box.
    virtual void information(const std::string& text) = 0;
    // Lets the user pick one of several installs of the selected game (each folder with where it
    // came from); the index picked, or nothing when the user declined.
    virtual std::optional<std::size_t> chooseInstall(const std::vector<FoundInstall>& installs) = 0;
};

}  // namespace pelliwick
