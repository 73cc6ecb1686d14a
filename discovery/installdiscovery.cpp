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
bool probeFolderOf(Choices& choices, std::string_view path) {
    bool found = false;
    const std::string folder = folderPart(path, PathStyle::Posix);
    if (!folder.empty()) {
        for (const Probe& probe : kProbes) {
            if (fileExists(folder + std::string(probe.tail))) {
                choices.gameDirectory =
                    probe.folderItself ? folder : parentFolder(folder, PathStyle::Posix);
                choices.gameType = gameTypeAt(probe.gameType);
                found = true;
            }
        }
    }
    return found;
}

}  // namespace

bool detectLocalInstall(Choices& choices, DiscoveryPrompts& prompts,
                        std::string_view executablePath, std::string_view startedByPath) {
    // The program's own folder comes first; a link to it placed in a game's folder is how the
    // program is run from there when it is installed elsewhere.
    const bool result =
        probeFolderOf(choices, executablePath) || probeFolderOf(choices, startedByPath);
    prompts.gameChoiceFixed(result);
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

bool findInstall(Choices& choices, const WinePrefix& prefix,
                 const std::vector<FoundInstall>& others) {
    if (const auto folder = installFolderInPrefix(prefix, choices.gameType)) {
        choices.gameDirectory = *folder;
        return true;
    }
    for (const FoundInstall& install : others) {
        if (install.game == choices.gameType) {
            choices.gameDirectory = install.folder;
            return true;
        }
    }
    return false;
}

void searchForGame(Choices& choices, DiscoveryPrompts& prompts, const WinePrefix& prefix,
                   const std::vector<FoundInstall>& others) {
    const GameType game = choices.gameType;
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
        prompts.information(std::string(kNotFound));
        return;
    }
    std::size_t chosen = 0;
    if (installs.size() > 1) {
        const auto picked = prompts.chooseInstall(installs);
        if (!picked || *picked >= installs.size()) {
            return;
        }
        chosen = *picked;
    }
    choices.gameDirectory = installs[chosen].folder;
    choices.destination =
        includeTrailingDelimiter(choices.gameDirectory, PathStyle::Posix) + kScreenShotsFolder;
}

}  // namespace pelliwick
