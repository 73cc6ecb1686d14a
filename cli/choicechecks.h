// The checks made on a run's choices before anything is touched or watched, each problem in words
// that say what is wrong, with every path as it stands on disk (names made printable) and, when
// the value came from the settings file, that file named.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "cli/choicesources.h"

namespace pelliwick::cli {

// Why there is no game to work on, as every message about it begins. A saved game folder that
// names none (isNoGameChosen): "no game chosen yet: the game folder saved in FILE is '/'".
std::string noGameChosenReason(const SettledChoices& settled);
// None given nor saved, with `found` games found (not 1, which is taken): "no game directory
// given, and no game found", "..., and 3 games found".
std::string noGameFoundReason(std::size_t found);

// What makes the choices unusable (exit status 2): no game chosen yet; a quality given for PNG, or
// out of the format's range; a game folder that is
// missing, a file, or (unless watching, which waits for it) without its "system" folder; in the
// modes dest and move a name template that is refused (nameTemplateRefusal's sentence), a
// destination that is missing or is a file, screenshots to be moved into the game's own folder.
// Nothing when they may run. What the mode does not use (-d, a template in mode here) is not
// checked.
std::optional<std::string> choicesProblem(const SettledChoices& settled, bool watching);

// In the modes dest and move, whether the run can write in the destination, tried as the run
// writes there: a file made unnamed in it and dropped again (so root is refused by a read-only
// file system as the run would be). The problem with the system's reason (exit status 1); nothing
// when it can be written, and in mode here.
std::optional<std::string> destinationProblem(const SettledChoices& settled);

// A warning for each choice given on the command line that the run will not use, in this order:
// -d in mode here; --template in mode here; --keep-original in any mode but dest; -r while a name
// template names the results. Nothing for choices taken from the settings file, which the window
// keeps whatever the mode, nor for an option that turns a choice off.
std::vector<std::string> unusedChoices(const SettledChoices& settled);

}  // namespace pelliwick::cli
