#include "discovery/installdiscovery.h"

#include <algorithm>
#include <array>

#include "base/asciicase.h"
#include "base/pathterms.h"
#include "os/filesystem.h"
#include "wine/wineregistry.h"

namespace pelliwick {

namespace {

constexpr std::array<GameInstallInfo, 2> kGames{{
    {"\\UT2003.Map\\Shell\\open\\command",
     {{{"c:\\UT2003\\system\\UT2003.exe", "c:\\UT2003", ""}, {}}}},
    {"\\Unreal.Map\\Shell\\open\\command",
     {{{"c:\\UnrealTournament\\System\\UnrealTournament.exe", "c:\\UnrealTournament", ""},
       // GOG's installer; there is no GOG edition of UT2003.
       {"c:\\GOG Games\\Unreal Tournament GOTY\\System\\UnrealTournament.exe",
        "c:\\GOG Games\\Unreal Tournament GOTY", "gog"}}}},
}};

constexpr std::string_view kNotFound =
    "UT/UT2003 information Not found in registry or at default install location";

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Index of the first ".exe" (any case) followed by a blank or the end, or npos.
std::size_t exeWordEnd(std::string_view command) {
    constexpr std::string_view kExe = ".exe";
    for (std::size_t i = 0; i + kExe.size() <= command.size(); ++i) {
        bool match = true;
        for (std::size_t k = 0; k < kExe.size() && match; ++k) {
            match = lowerAscii(command[i + k]) == kExe[k];
        }
        const std::size_t end = i + kExe.size();
        if (match && (end == command.size() || isBlank(command[end]))) {
            return end;
        }
    }
    return std::string_view::npos;
}

// The executable's path within a command line, as Windows text.
std::string_view commandExecutable(std::string_view command) {
    std::size_t start = 0;
    while (start < command.size() && isBlank(command[start])) {
        ++start;
    }
    if (start < command.size() && command[start] == '"') {
        const std::size_t close = command.find('"', start + 1);
        return command.substr(start + 1,
                              close == std::string_view::npos ? close : close - start - 1);
    }
    const std::size_t end = exeWordEnd(command);
    return end == std::string_view::npos ? command : command.substr(0, end);
}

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

const GameInstallInfo* gameInstallInfo(GameType gameType) {
    const int index = indexOf(gameType);
    if (index < 0 || index >= static_cast<int>(kGames.size())) {
        return nullptr;
    }
    return &kGames[static_cast<std::size_t>(index)];
}

std::string gameFolderFromCommand(std::string_view command) {
    const std::string_view executable = commandExecutable(command);
    const std::size_t last = executable.rfind('\\');
    if (last == std::string_view::npos) {
        return {};
    }
    const std::string_view folder = executable.substr(0, last);
    const std::size_t previous = folder.rfind('\\');
    if (previous == std::string_view::npos) {
        return {};
    }
    return std::string(folder.substr(0, previous + 1));
}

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

std::optional<std::string> installFolderInPrefix(const WinePrefix& prefix, GameType gameType) {
    const GameInstallInfo* game = gameInstallInfo(gameType);
    if (!game) {
        return std::nullopt;
    }
    const auto command = readClassesRootDefault(prefix, game->registryKey);
    if (command && !command->empty()) {
        // A value naming no place on the host (no drive letter, a network path, an unexpanded
        // %SystemDrive%) would make the game folder the empty text, offered as found and then
        // taken for "/"; it counts as no value, so the default folder still gets its turn.
        std::string folder = prefix.hostPath(gameFolderFromCommand(*command));
        if (!folder.empty()) {
            return folder;
        }
    }
    for (const DefaultFolder& folder : game->defaultFolders) {
        if (!folder.executable.empty() && fileExists(prefix.hostPath(folder.executable))) {
            return prefix.hostPath(folder.gameDirectory);
        }
    }
    return std::nullopt;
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
