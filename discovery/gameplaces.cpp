#include "discovery/gameplaces.h"

#include <array>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

#include "discovery/placereaders.h"

namespace pelliwick {

namespace {

// What a row's path is, and so which reader takes it.
enum class PlaceKind {
    EnvironmentPrefix,  // $WINEPREFIX when absolute, else ~/.wine (the path is not used)
    Prefix,             // one Wine prefix
    PrefixesIn,         // a folder of Wine prefixes
    LutrisGames,        // a folder of Lutris game files
    Bottles,            // a Bottles data folder
    Heroic,             // a Heroic configuration folder
    SteamRoot,          // a Steam installation
    ShellShortcuts,     // a folder of shell scripts that export WINEPREFIX
    GameFolder,         // a game folder
    DesktopEntry,       // a desktop entry that starts the game
};

// A place, searched in the order of the table. The path starts with "~/" (the home folder),
// "$DATA/" or "$CONFIG/" (the XDG data and configuration folders) or "/" (under the system root).
struct Place {
    std::string_view source;
    PlaceKind kind;
    std::string_view path;
};

constexpr std::array kPlaces{
    Place{"wine", PlaceKind::EnvironmentPrefix, ""},
    Place{"wine", PlaceKind::Prefix, "~/.wine"},
    // Lutris reads its data folder only when its configuration folder is missing; both are
    // searched, as either may hold the games.
    Place{"lutris", PlaceKind::LutrisGames, "$CONFIG/lutris/games"},
    Place{"lutris", PlaceKind::LutrisGames, "$DATA/lutris/games"},
    Place{"lutris", PlaceKind::LutrisGames, "~/.var/app/net.lutris.Lutris/config/lutris/games"},
    Place{"lutris", PlaceKind::LutrisGames, "~/.var/app/net.lutris.Lutris/data/lutris/games"},
    Place{"bottles", PlaceKind::Bottles, "$DATA/bottles"},
    Place{"bottles", PlaceKind::Bottles, "~/.var/app/com.usebottles.bottles/data/bottles"},
    Place{"heroic", PlaceKind::Heroic, "$CONFIG/heroic"},
    Place{"heroic", PlaceKind::Heroic, "~/.var/app/com.heroicgameslauncher.hgl/config/heroic"},
    Place{"heroic", PlaceKind::PrefixesIn, "~/Games/Heroic/Prefixes"},
    Place{"steam", PlaceKind::SteamRoot, "~/.steam/steam"},
    Place{"steam", PlaceKind::SteamRoot, "~/.steam/debian-installation"},
    Place{"steam", PlaceKind::SteamRoot, "$DATA/Steam"},
    Place{"steam", PlaceKind::SteamRoot, "~/snap/steam/common/.local/share/Steam"},
    Place{"steam", PlaceKind::SteamRoot, "~/.var/app/com.valvesoftware.Steam/.local/share/Steam"},
    Place{"steam", PlaceKind::SteamRoot, "~/.var/app/com.valvesoftware.Steam/data/Steam"},
    Place{"playonlinux", PlaceKind::PrefixesIn, "~/.PlayOnLinux/wineprefix"},
    Place{"playonlinux", PlaceKind::ShellShortcuts, "~/.PlayOnLinux/shortcuts"},
    Place{"phoenicis", PlaceKind::PrefixesIn, "~/.Phoenicis/containers/wineprefix"},
    Place{"crossover", PlaceKind::PrefixesIn, "~/.cxoffice"},
    Place{"crossover", PlaceKind::PrefixesIn, "~/.cxgames"},
    Place{"native", PlaceKind::GameFolder, "$DATA/OldUnreal/UnrealTournament"},
    Place{"native", PlaceKind::DesktopEntry,
          "$DATA/applications/OldUnreal-UnrealTournament.desktop"},
    Place{"native", PlaceKind::GameFolder, "/opt/unreal-tournament-goty"},
    Place{"native", PlaceKind::GameFolder, "/usr/local/games/ut2003"},
};

bool isAbsolute(std::string_view path) {
    return !path.empty() && path.front() == '/';
}

std::string withoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// The host path of a row's path; empty when the folder it hangs from is unknown.
std::string expand(std::string_view path, const PlacesEnvironment& environment) {
    const std::string home =
        isAbsolute(environment.wine.home) ? withoutTrailingSlash(environment.wine.home) : "";
    const auto under = [&](std::string_view variable, const std::string& set,
                           std::string_view fallback) -> std::optional<std::string> {
        if (!path.starts_with(variable)) {
            return std::nullopt;
        }
        const std::string rest(path.substr(variable.size()));
        if (isAbsolute(set)) {
            return withoutTrailingSlash(set) + rest;
        }
        return home.empty() ? std::string() : home + std::string(fallback) + rest;
    };
    if (auto data = under("$DATA", environment.dataHome, "/.local/share")) {
        return *data;
    }
    if (auto config = under("$CONFIG", environment.configHome, "/.config")) {
        return *config;
    }
    if (path.starts_with("~/")) {
        return home.empty() ? std::string() : home + std::string(path.substr(1));
    }
    if (environment.systemRoot.empty()) {
        return {};
    }
    return withoutTrailingSlash(environment.systemRoot) + std::string(path);
}

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

}  // namespace

PlacesEnvironment processPlacesEnvironment() {
    return {processWineEnvironment(), variable("XDG_DATA_HOME"), variable("XDG_CONFIG_HOME"), "/"};
}

namespace {

void searchPlaces(const PlacesEnvironment& environment, InstallList& list) {
    for (const Place& place : kPlaces) {
        if (place.kind == PlaceKind::EnvironmentPrefix) {
            list.searchPrefix(WinePrefix::fromEnvironment(environment.wine), place.source);
            continue;
        }
        const std::string path = expand(place.path, environment);
        if (path.empty()) {
            continue;
        }
        switch (place.kind) {
            case PlaceKind::EnvironmentPrefix:
                break;
            case PlaceKind::Prefix:
                list.searchPrefix(WinePrefix(path), place.source);
                break;
            case PlaceKind::PrefixesIn:
                readPrefixesIn(path, place.source, list);
                break;
            case PlaceKind::LutrisGames:
                readLutrisGames(path, place.source, list);
                break;
            case PlaceKind::Bottles:
                readBottles(path, place.source, list);
                break;
            case PlaceKind::Heroic:
                readHeroic(path, place.source, list);
                break;
            case PlaceKind::SteamRoot:
                readSteamRoot(path, place.source, list);
                break;
            case PlaceKind::ShellShortcuts:
                readShellShortcuts(path, place.source, list);
                break;
            case PlaceKind::GameFolder:
                list.addGameFolder(path, place.source);
                break;
            case PlaceKind::DesktopEntry:
                readDesktopEntry(path, place.source, list);
                break;
        }
    }
}

}  // namespace

std::vector<FoundInstall> findAllInstalls(const PlacesEnvironment& environment,
                                          std::chrono::milliseconds budget) {
    return collectWithin(budget, [environment](const InstallSink& sink) {
        InstallList list(sink);
        searchPlaces(environment, list);
    });
}

std::vector<FoundInstall> collectWithin(std::chrono::milliseconds budget,
                                        std::function<void(const InstallSink&)> search) {
    // Shared with the thread, which may outlive this call.
    struct Collected {
        std::mutex mutex;
        std::condition_variable finished;
        std::vector<FoundInstall> installs;
        bool done = false;
    };
    const auto collected = std::make_shared<Collected>();
    const InstallSink sink = [collected](const FoundInstall& install) {
        const std::lock_guard lock(collected->mutex);
        collected->installs.push_back(install);
    };
    std::thread searcher;
    try {
        searcher = std::thread([collected, sink, search = std::move(search)] {
            try {
                search(sink);
            } catch (...) {
                // A search that failed has found what it found.
            }
            const std::lock_guard lock(collected->mutex);
            collected->done = true;
            collected->finished.notify_all();
        });
    } catch (const std::system_error&) {
        return {};  // no thread to be had: nothing is searched rather than risk a hang
    }
    std::unique_lock lock(collected->mutex);
    if (collected->finished.wait_for(lock, budget, [&] { return collected->done; })) {
        lock.unlock();
        searcher.join();
    } else {
        searcher.detach();
    }
    return collected->installs;
}

std::vector<FoundInstall> installsOf(const std::vector<FoundInstall>& installs, GameType game) {
    std::vector<FoundInstall> result;
    for (const FoundInstall& install : installs) {
        if (install.game == game) {
            result.push_back(install);
        }
    }
    return result;
}

}  // namespace pelliwick
