#include "discovery/placereaders.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <optional>

#include "base/asciicase.h"
#include "base/pathterms.h"
#include "discovery/prefixinstalls.h"
#include "launchers/configfile.h"
#include "launchers/jsontext.h"
#include "launchers/vdf.h"
#include "launchers/yamlscalars.h"
#include "os/fileidentity.h"
#include "os/filesystem.h"
#include "os/folderlisting.h"

namespace pelliwick {

namespace {

// The folder's identity, following links; nothing when it is no folder (a link that loops fails
// here with ELOOP and is passed over).
std::optional<FileIdentity> folderIdentity(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return std::nullopt;
    }
    return FileIdentity::of(info);
}

// True the first time a folder is seen, which is then kept in `seen`.
bool firstSight(std::vector<FileIdentity>& seen, const FileIdentity& folder) {
    if (std::any_of(seen.begin(), seen.end(),
                    [&](const FileIdentity& known) { return known.sameFile(folder); })) {
        return false;
    }
    seen.push_back(folder);
    return true;
}

std::string joined(const std::string& folder, std::string_view name) {
    return includeTrailingDelimiter(folder) + std::string(name);
}

bool isAbsolute(std::string_view path) {
    return !path.empty() && path.front() == '/';
}

bool hasDriveLetter(std::string_view path) {
    return path.size() >= 2 && path[1] == ':';
}

// A game's system folders, where its executables lie, and the executables that tell which game.
struct Marker {
    std::string_view tail;
    GameType game;
};
constexpr std::array<Marker, 7> kMarkers{{
    {"System/UT2003.exe", GameType::Ut2003},
    {"System/ut2003-bin", GameType::Ut2003},
    {"System/UnrealTournament.exe", GameType::Ut},
    {"System/ut-bin", GameType::Ut},
    {"System/ut-bin-x86", GameType::Ut},
    {"System64/ut-bin-amd64", GameType::Ut},
    {"SystemARM64/ut-bin-arm64", GameType::Ut},
}};

bool isSystemFolderName(std::string_view name) {
    return equalIgnoringCase(name, "System") || equalIgnoringCase(name, "System64") ||
           equalIgnoringCase(name, "SystemARM64");
}

// A Windows path from a launcher's file as a host path: through the prefix when it has a drive
// letter, as it is when absolute; empty otherwise.
std::string hostPathOf(std::string_view path, const WinePrefix* prefix) {
    if (hasDriveLetter(path)) {
        return prefix ? prefix->hostPath(path) : std::string();
    }
    return isAbsolute(path) ? std::string(path) : std::string();
}

}  // namespace

GameType gameInFolder(const std::string& folder) {
    if (!folderIdentity(folder)) {
        return GameType::NoneSelected;
    }
    for (const Marker& marker : kMarkers) {
        if (fileExists(joined(folder, marker.tail))) {
            return marker.game;
        }
    }
    return GameType::NoneSelected;
}

std::vector<std::string> folderEntries(const std::string& folder) {
    std::vector<std::string> names;
    forEachEntry(
        folder, [&](const FolderEntry& entry) { names.emplace_back(entry.name); },
        kMaxEntriesPerFolder);
    std::sort(names.begin(), names.end());
    return names;
}

void InstallList::add(GameType game, const std::string& folder, std::string_view source) {
    const auto identity = folderIdentity(folder);
    if (game == GameType::NoneSelected || !identity || !firstSight(m_folders, *identity)) {
        return;
    }
    m_installs.push_back({game, folder, std::string(source)});
    if (m_found) {
        m_found(m_installs.back());
    }
}

void InstallList::addGameFolder(const std::string& folder, std::string_view source) {
    if (folder.empty()) {
        return;
    }
    const std::string onDisk = excludeTrailingDelimiter(resolvePath(folder));
    add(gameInFolder(onDisk), onDisk, source);
}

void InstallList::addExecutable(const std::string& executable, std::string_view source) {
    if (!isAbsolute(executable)) {
        return;
    }
    const std::string onDisk = resolvePath(executable);
    const std::string folder = excludeTrailingDelimiter(folderPart(onDisk));
    addGameFolder(isSystemFolderName(namePart(folder)) ? parentFolder(folder) : folder, source);
}

void InstallList::searchPrefix(const WinePrefix& prefix, std::string_view source) {
    const auto identity = folderIdentity(prefix.root());
    if (!identity || !firstSight(m_prefixes, *identity)) {
        return;
    }
    const std::array<GameInPrefix, kGameTypeCount> games = gamesInPrefix(prefix);
    for (int index = 0; index < kGameTypeCount; ++index) {
        // A command of the wrong type is one prefix's fault: what else it holds still counts.
        for (const PrefixFolder& found : games[static_cast<std::size_t>(index)].folders) {
            add(gameTypeAt(index), found.folder, found.source.empty() ? source : found.source);
        }
    }
}

void readPrefixesIn(const std::string& folder, std::string_view source, InstallList& list) {
    for (const std::string& name : folderEntries(folder)) {
        list.searchPrefix(WinePrefix(joined(folder, name)), source);
    }
}

// A Lutris game file: the executable (absolute, or relative to the prefix) and the prefix.
void readLutrisGames(const std::string& folder, std::string_view source, InstallList& list) {
    for (const std::string& name : folderEntries(folder)) {
        if (!matchesPattern(name, "*.yml")) {
            continue;
        }
        const auto text = readConfigFile(joined(folder, name));
        if (!text) {
            continue;
        }
        const auto scalars = readYamlScalars(*text);
        const std::string prefix = yamlValue(scalars, {"game", "prefix"});
        const std::string exe = yamlValue(scalars, {"game", "exe"});
        if (isAbsolute(exe)) {
            list.addExecutable(exe, source);
        } else if (!exe.empty() && isAbsolute(prefix)) {
            list.addExecutable(joined(prefix, exe), source);
        }
        if (isAbsolute(prefix)) {
            list.searchPrefix(WinePrefix(prefix), source);
        }
    }
}

// Bottles: each bottle is a prefix, kept in <base>/bottles/<name> or where its placeholder.yml
// points, or under the custom folder data.yml names; programs added to a bottle name their
// executables in its bottle.yml.
void readBottles(const std::string& base, std::string_view source, InstallList& list) {
    std::vector<std::string> folders{joined(base, "bottles")};
    if (const auto data = readConfigFile(joined(base, "data.yml"))) {
        const std::string custom = yamlValue(readYamlScalars(*data), {"custom_bottles_path"});
        if (isAbsolute(custom)) {
            folders.push_back(custom);
        }
    }
    for (const std::string& folder : folders) {
        for (const std::string& name : folderEntries(folder)) {
            std::string bottle = joined(folder, name);
            if (const auto placeholder = readConfigFile(joined(bottle, "placeholder.yml"))) {
                const std::string path = yamlValue(readYamlScalars(*placeholder), {"Path"});
                if (isAbsolute(path)) {
                    bottle = path;
                }
            }
            const WinePrefix prefix(bottle);
            if (const auto config = readConfigFile(joined(bottle, "bottle.yml"))) {
                for (const YamlScalar& scalar : readYamlScalars(*config)) {
                    if (scalar.keys.size() == 3 && scalar.keys[0] == "External_Programs" &&
                        scalar.keys[2] == "path") {
                        list.addExecutable(hostPathOf(scalar.value, &prefix), source);
                    }
                }
            }
            list.searchPrefix(prefix, source);
        }
    }
}

// Heroic: the GOG games it installed (their folders lie outside any prefix) and each game's prefix
// (with Proton, the prefix proper is its pfx folder).
void readHeroic(const std::string& config, std::string_view source, InstallList& list) {
    if (const auto text = readConfigFile(joined(config, "gog_store/installed.json"))) {
        if (const auto json = parseJson(*text)) {
            if (const JsonValue* installed = json->member("installed")) {
                for (const JsonValue& game : installed->items) {
                    const std::string path = game.stringMember("install_path");
                    if (isAbsolute(path)) {
                        list.addGameFolder(path, source);
                    }
                }
            }
        }
    }
    const std::string games = joined(config, "GamesConfig");
    for (const std::string& name : folderEntries(games)) {
        if (!matchesPattern(name, "*.json")) {
            continue;
        }
        const auto text = readConfigFile(joined(games, name));
        const auto json = text ? parseJson(*text) : std::nullopt;
        if (!json) {
            continue;
        }
        for (const JsonValue& settings : json->members) {
            const std::string prefix = settings.stringMember("winePrefix");
            if (isAbsolute(prefix)) {
                list.searchPrefix(WinePrefix(prefix), source);
                list.searchPrefix(WinePrefix(joined(prefix, "pfx")), source);
            }
        }
    }
}

// Steam: every library the root lists (itself included), the game's folder that the app's
// manifest names there, and its Proton prefix.
void readSteamRoot(const std::string& root, std::string_view source, InstallList& list) {
    constexpr std::string_view kAppId = "13240";
    if (!folderIdentity(root)) {
        return;
    }
    std::vector<std::string> libraries{root};
    for (const char* listing : {"steamapps/libraryfolders.vdf", "config/libraryfolders.vdf"}) {
        const auto text = readConfigFile(joined(root, listing));
        const auto vdf = text ? parseVdf(*text) : std::nullopt;
        const VdfNode* folders = vdf ? vdf->child("libraryfolders") : nullptr;
        if (!folders) {
            continue;
        }
        for (const VdfNode& entry : folders->children) {
            // The old format lists each path as the value; the new one, in a block that also says
            // whether the library's drive is mounted.
            const std::string path = entry.isBlock ? entry.childValue("path") : entry.value;
            const VdfNode* mounted = entry.child("mounted");
            if (isAbsolute(path) && (!mounted || mounted->value == "1")) {
                libraries.push_back(path);
            }
        }
    }
    for (const std::string& library : libraries) {
        const std::string apps = joined(library, "steamapps");
        const auto text =
            readConfigFile(joined(apps, "appmanifest_" + std::string(kAppId) + ".acf"));
        const auto manifest = text ? parseVdf(*text) : std::nullopt;
        const VdfNode* state = manifest ? manifest->child("AppState") : nullptr;
        const std::string folder = state ? state->childValue("installdir") : std::string();
        if (!folder.empty() && folder.find('/') == std::string::npos && folder != "..") {
            list.addGameFolder(joined(apps, "common/" + folder), source);
        }
        list.searchPrefix(WinePrefix(joined(apps, "compatdata/" + std::string(kAppId) + "/pfx")),
                          source);
    }
}

// PlayOnLinux' shortcuts are shell scripts that export the prefix they run in; read, never run.
void readShellShortcuts(const std::string& folder, std::string_view source, InstallList& list) {
    for (const std::string& name : folderEntries(folder)) {
        const auto text = readConfigFile(joined(folder, name));
        const auto prefix = text ? shellExportedValue(*text, "WINEPREFIX") : std::nullopt;
        if (prefix && isAbsolute(*prefix)) {
            list.searchPrefix(WinePrefix(*prefix), source);
        }
    }
}

// A desktop entry whose Exec= starts the game: the game folder is the launcher's.
void readDesktopEntry(const std::string& file, std::string_view source, InstallList& list) {
    const auto text = readConfigFile(file);
    const auto exec = text ? desktopEntryValue(*text, "Exec") : std::nullopt;
    if (!exec || exec->empty()) {
        return;
    }
    std::string program;
    if (exec->front() == '"') {
        const std::size_t close = exec->find('"', 1);
        program = exec->substr(1, close == std::string::npos ? close : close - 1);
    } else {
        program = exec->substr(0, exec->find(' '));
    }
    list.addExecutable(program, source);
}

}  // namespace pelliwick
