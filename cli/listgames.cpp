/*
 * Finds the installed games and prints them as tab-separated lines, to whichever stream the caller
 * names.
 */
#include "cli/listgames.h"

#include "cli/printable.h"
#include "cli/program.h"
#include "discovery/gameplaces.h"
#include "os/filesystem.h"

namespace pelliwick::cli {

std::string listedFolder(const std::string& folder) {
    std::string onDisk = resolvePath(folder);
    // Stops at one character, so that the root folder stays "/".
    while (onDisk.size() > 1 && onDisk.back() == '/') {
        onDisk.pop_back();
    }
    return printable(onDisk);
}

void printInstalls(std::FILE* to, const std::vector<FoundInstall>& installs) {
    for (const FoundInstall& install : installs) {
        // printable writes control characters as \xNN, so a tab in a folder's name cannot pass for
        // a separator.
        std::fprintf(to, "%s\t%s\t%s\n", gameShortName(install.game),
                     listedFolder(install.folder).c_str(), printable(install.source).c_str());
    }
}

int listGames() {
    printInstalls(stdout, findAllInstalls(processPlacesEnvironment()));
    return kSucceeded;
}

}  // namespace pelliwick::cli
