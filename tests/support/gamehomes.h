// Games installed the ways Linux players install them, laid out in a temporary folder: Wine
// prefixes whose registry names the game, and game folders with the executables that tell which
// game they hold.
#pragma once

#include <chrono>
#include <string>

#include "support/tempdir.h"
#include "support/wineprefixfixture.h"

namespace pelliwick::test {

// The budget for a search over a laid-out home whose test is about what is found, not about the
// time: the product's own two seconds are a hang guard for a share gone away, and on a loaded
// machine a search of a few milliseconds can take longer than that and come back cut short.
inline constexpr std::chrono::milliseconds kUnhurriedSearch = std::chrono::minutes(1);

// The executable of game type 0 (UT2003) or 1 (UT) in its System folder, Windows build.
inline std::string windowsExecutable(int gameType) {
    return gameType == 0 ? "System/UT2003.exe" : "System/UnrealTournament.exe";
}

// A game folder at tmp/`folder` holding `executable` (relative to it); returns its path.
inline std::string layOutGameFolder(const TempDir& tmp, const std::string& folder,
                                    const std::string& executable) {
    tmp.write(folder + "/" + executable, "MZ");
    return tmp / folder;
}

// A Wine prefix at tmp/`prefix` with the game (type 0 or 1) in drive C's `folder` (a path below
// drive_c, "/" between names), registered as Wine registers it: system.reg holds the map files'
// open command. Returns the game folder as the registry leads to it, ending in "/".
inline std::string layOutRegisteredGame(const TempDir& tmp, const std::string& prefix,
                                        int gameType, const std::string& folder) {
    tmp.folder(prefix + "/drive_c");
    tmp.link(prefix + "/dosdevices/c:", "../drive_c");
    const std::string executable = windowsExecutable(gameType);
    layOutGameFolder(tmp, prefix + "/drive_c/" + folder, executable);
    std::string windows = "C:\\\\" + folder + "/" + executable;
    for (std::size_t at = 0; (at = windows.find('/', at)) != std::string::npos;) {
        windows.replace(at, 1, "\\\\");
    }
    tmp.write(prefix + "/system.reg",
              wineRegistry(wineKey(gameType == 0 ? kUt2003CommandKey : kUnrealCommandKey,
                                   "@=\"" + windows + " %1\"")));
    return tmp / (prefix + "/drive_c/" + folder + "/");
}

}  // namespace pelliwick::test
