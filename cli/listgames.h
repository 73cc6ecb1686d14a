// --list-games: every install of the games found, one a line, "GAME<TAB>FOLDER<TAB>SOURCE", GAME
// being UT2003 or UT and SOURCE the place it was found through, the folder made printable.
#pragma once

#include <cstdio>
#include <vector>

#include "discovery/foundinstall.h"

namespace pelliwick::cli {

// Lists every install on standard output; exit status 0, also when none is found.
int listGames();

void printInstalls(std::FILE* to, const std::vector<FoundInstall>& installs);

}  // namespace pelliwick::cli
