// The readers behind the rows of the places table: each takes one place (a folder or a file named
// by the table) and adds the installs it leads to.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "discovery/foundinstall.h"
#include "os/fileidentity.h"
#include "wine/wineprefix.h"

namespace pelliwick {

// The installs found so far, each folder once.
class InstallList {
public:
    // `found`, when given, hears of each install as it is added.
    explicit InstallList(std::function<void(const FoundInstall&)> found = {})
        : m_found(std::move(found)) {}

    // Adds `folder` for `game` unless that folder (by identity) is listed already, or is missing.
    void add(GameType game, const std::string& folder, std::string_view source);
    // Adds the folder when a game is installed in it (see gameInFolder).
    void addGameFolder(const std::string& folder, std::string_view source);
    // Adds the game whose executable this is: the folder above a System folder, else its own.
    void addExecutable(const std::string& executable, std::string_view source);
    // The prefix's installs, as gamesInPrefix finds them (GOG's default folder under the source
    // "gog"); only folders that exist are added. A prefix already searched is not again.
    void searchPrefix(const WinePrefix& prefix, std::string_view source);

    std::vector<FoundInstall> take() { return std::move(m_installs); }

private:
    std::function<void(const FoundInstall&)> m_found;
    std::vector<FoundInstall> m_installs;
    std::vector<FileIdentity> m_folders;
    std::vector<FileIdentity> m_prefixes;
};

// A folder with more entries than this is read only that far (in the order listed): a home's
// ~/Games or a launcher's prefix folder holds tens, a network share mounted there may hold
// millions.
inline constexpr std::size_t kMaxEntriesPerFolder = 512;

// The game installed in `folder`, by the executables its system folders hold (Windows or native
// Linux builds), or GameType::NoneSelected.
GameType gameInFolder(const std::string& folder);

// The names in `folder` (not "." nor ".."), at most kMaxEntriesPerFolder, sorted; none when it
// cannot be listed.
std::vector<std::string> folderEntries(const std::string& folder);

// Each kind of place.
void readPrefixesIn(const std::string& folder, std::string_view source, InstallList& list);
void readLutrisGames(const std::string& folder, std::string_view source, InstallList& list);
void readBottles(const std::string& base, std::string_view source, InstallList& list);
void readHeroic(const std::string& config, std::string_view source, InstallList& list);
void readSteamRoot(const std::string& root, std::string_view source, InstallList& list);
void readShellShortcuts(const std::string& folder, std::string_view source, InstallList& list);
void readDesktopEntry(const std::string& file, std::string_view source, InstallList& list);

}  // namespace pelliwick
