#include "discovery/prefixinstalls.h"

#include <cstddef>
#include <utility>

#include "base/asciicase.h"
#include "os/filesystem.h"
#include "wine/wineregistry.h"

namespace pelliwick {

namespace {

// A folder a game's installer puts it in by default, found by its executable. Windows text.
struct DefaultFolder {
    std::string_view executable;
    std::string_view gameDirectory;  // no trailing delimiter
    std::string_view source;         // when set, the source word of an install found there
};

// What a prefix may hold of one game type (at its index).
struct GameInstallInfo {
    std::string_view registryKey;  // under the classes root, Windows text
    // The game's own default folder first, then other installers' (unused rows are empty).
    std::array<DefaultFolder, 2> defaultFolders;
};

constexpr std::array<GameInstallInfo, kGameTypeCount> kGames{{
    {"\\UT2003.Map\\Shell\\open\\command",
     {{{"c:\\UT2003\\system\\UT2003.exe", "c:\\UT2003", ""}, {}}}},
    {"\\Unreal.Map\\Shell\\open\\command",
     {{{"c:\\UnrealTournament\\System\\UnrealTournament.exe", "c:\\UnrealTournament", ""},
       // GOG's installer; there is no GOG edition of UT2003.
       {"c:\\GOG Games\\Unreal Tournament GOTY\\System\\UnrealTournament.exe",
        "c:\\GOG Games\\Unreal Tournament GOTY", "gog"}}}},
}};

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

}  // namespace

std::array<GameInPrefix, kGameTypeCount> gamesInPrefix(const WinePrefix& prefix) {
    std::vector<std::string_view> keys;
    for (const GameInstallInfo& game : kGames) {
        keys.push_back(game.registryKey);
    }
    const std::vector<RegistryDefault> commands = readClassesRootDefaults(prefix, keys);
    std::array<GameInPrefix, kGameTypeCount> games;
    for (std::size_t index = 0; index < kGames.size(); ++index) {
        GameInPrefix& game = games[index];
        const RegistryDefault& command = commands[index];
        game.invalidType = command.invalidType;
        if (command.value && !command.value->empty()) {
            // A value naming no place on the host (no drive letter, a network path, an unexpanded
            // %SystemDrive%) would make the game folder the empty text, offered as found and then
            // taken for "/"; it counts as no value, so the default folders still get their turn.
            std::string folder = prefix.hostPath(gameFolderFromCommand(*command.value));
            if (!folder.empty()) {
                game.folders.push_back({std::move(folder), {}});
            }
        }
        for (const DefaultFolder& folder : kGames[index].defaultFolders) {
            if (!folder.executable.empty() && fileExists(prefix.hostPath(folder.executable))) {
                game.folders.push_back({prefix.hostPath(folder.gameDirectory), folder.source});
            }
        }
    }
    return games;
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

}  // namespace pelliwick
