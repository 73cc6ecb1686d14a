#include "cli/listgames.h"

#include "cli/printable.h"
#include "cli/program.h"
#include "discovery/gameplaces.h"

namespace pelliwick::cli {

void printInstalls(std::FILE* to, const std::vector<FoundInstall>& installs) {
    for (const FoundInstall& install : installs) {
        std::fprintf(to, "%s\t%s\t%s\n", gameShortName(install.game),
                     printable(install.folder).c_str(), printable(install.source).c_str());
    }
}

int listGames() {
    printInstalls(stdout, findAllInstalls(processPlacesEnvironment()));
    return kSucceeded;
}

}  // namespace pelliwick::cli
