// --list-games: every install of the games found, one a line, "GAME<TAB>FOLDER<TAB>SOURCE", GAME
// being UT2003 or UT and SOURCE the place it was found through. Each folder is written one way,
// whatever place found it: as it stands on disk, without a trailing "/", made printable.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "discovery/foundinstall.h"

namespace pelliwick::cli {

// Lists every install on standard output; exit status 0, also when none is found.
int listGames();

void printInstalls(std::FILE* to, const std::vector<FoundInstall>& installs);

// A game folder as --list-games writes it.
std::string listedFolder(const std::string& folder);

}  // namespace pelliwick::cli
