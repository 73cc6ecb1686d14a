/*
 * Gives each game's short name, or an empty string otherwise.
 */
#include "discovery/foundinstall.h"

namespace pelliwick {

const char* gameShortName(GameType game) {
    return game == GameType::Ut2003 ? "UT2003" : game == GameType::Ut ? "UT" : "";
}

}  // namespace pelliwick
