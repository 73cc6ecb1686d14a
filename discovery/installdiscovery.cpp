#include "discovery/installdiscovery.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include "base/pathterms.h"
#include "discovery/prefixinstalls.h"
#include "os/filesystem.h"
#include "wine/wineregistry.h"

namespace pelliwick {

namespace {

constexpr std::string_view kNotFound =
    "UT/UT2003 information Not found in registry or at default install location";

// Probes of the executable's folder: the file tested, whether the game directory is that folder
// (else its parent), and the game type.
struct Probe {
    std::string_view tail;
    bool folderItself;
    int gameType;
};

constexpr std::array<Probe, 4> kProbes{{
    {"system/UnrealTournament.exe", true, 1},
    {"UnrealTournament.exe", false, 1},
    {"system/UT2003.exe", true, 0},
    {"UT2003.exe", false, 0},
}};

// Runs the probes in the folder of `path`; the last match sets the game. Without a folder the
// probes would test the current folder instead, so a bare name matches nothing.
bool probeFolderOf(DiscoveryHost& host, std::string_view path) {
    bool found = false;
    const std::string folder = folderPart(path, PathStyle::Posix);
    if (!folder.empty()) {
        for (const Probe& probe : kProbes) {
            if (fileExists(folder + std::string(probe.tail))) {
                host.setGameDirectoryText(
                    probe.folderItself ? folder : parentFolder(folder, PathStyle::Posix));
                host.selectGameType(probe.gameType);
                found = true;
            }
        }
    }
    return found;
}

}  // namespace

bool detectLocalInstall(DiscoveryHost& host, std::string_view executablePath,
                        std::string_view startedByPath) {
    // The program's own folder comes first; a link to it placed in a game's folder is how the
    // program is run from there when it is installed elsewhere.
    const bool result = probeFolderOf(host, executablePath) || probeFolderOf(host, startedByPath);
    host.showGameType();
    host.setGameChoiceEnabled(!result);
    host.setSearchButtonVisible(!result);
    return result;
}

std::optional<std::string> installFolderInPrefix(const WinePrefix& prefix, GameType game) {
    const int index = indexOf(game);
    if (index < 0 || index >= kGameTypeCount) {
        return std::nullopt;
    }
    GameInPrefix found = std::move(gamesInPrefix(prefix)[static_cast<std::size_t>(index)]);
    if (found.invalidType) {
        raiseInvalidDataType();
    }
    if (found.folders.empty()) {
        return std::nullopt;
    }
    return std::move(found.folders.front().folder);
}

bool findInstall(DiscoveryHost& host, const WinePrefix& prefix,
                 const std::vector<FoundInstall>& others) {
    if (const auto folder = installFolderInPrefix(prefix, host.gameType())) {
        host.setGameDirectoryText(*folder);
        return true;
    }
    for (const FoundInstall& install : others) {
        if (install.game == host.gameType()) {
            host.setGameDirectoryText(install.folder);
            return true;
        }
    }
    return false;
}

void searchForGame(DiscoveryHost& host, const WinePrefix& prefix,
                   const std::vector<FoundInstall>& others) {
    const GameType game = host.gameType();
    std::vector<FoundInstall> installs;
    if (auto folder = installFolderInPrefix(prefix, game)) {
        installs.push_back({game, std::move(*folder), "wine"});
    }
    for (const FoundInstall& install : others) {
        const bool listed = std::any_of(installs.begin(), installs.end(), [&](const auto& known) {
            return known.folder == install.folder || sameFolder(known.folder, install.folder);
        });
        if (install.game == game && !listed) {
            installs.push_back(install);
        }
    }
    if (installs.empty()) {
        host.information(std::string(kNotFound));
        return;
    }
    std::size_t chosen = 0;
    if (installs.size() > 1) {
        const auto picked = host.chooseInstall(installs);
        if (!picked || *picked >= installs.size()) {
            return;
        }
        chosen = *picked;
    }
    host.setGameDirectoryText(installs[chosen].folder);
    host.setDestinationDirectoryText(
        includeTrailingDelimiter(host.gameDirectoryText(), PathStyle::Posix) + kScreenShotsFolder);
}

}  // namespace pelliwick
