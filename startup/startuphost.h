// What the start-up sequence needs of the main window: the settings' and discovery's operations,
// plus the item texts of the game-type group for the folder-found question.
#pragma once

#include <string>

#include "discovery/discoveryhost.h"
#include "settings/settingshost.h"

namespace pelliwick {

class StartupHost : public SettingsHost, public DiscoveryHost {
public:
    using SettingsHost::gameDirectoryText;
    using SettingsHost::gameType;
    using SettingsHost::selectGameType;
    using SettingsHost::setDestinationDirectoryText;
    using SettingsHost::setGameDirectoryText;

    virtual int gameTypeCount() const = 0;
    virtual std::string gameTypeItemText(int index) const = 0;
};

}  // namespace pelliwick
