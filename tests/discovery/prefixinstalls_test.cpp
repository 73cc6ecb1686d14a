#include "discovery/prefixinstalls.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/exceptions.h"
#include "discovery/gameplaces.h"
#include "discovery/installdiscovery.h"
#include "support/gamehomes.h"
#include "support/tempdir.h"
#include "support/wineprefixfixture.h"

namespace pelliwick {
namespace {

using test::TempDir;
using test::wineKey;
using test::wineRegistry;

// One reading of the registry serves both games, so a command of the wrong type must spoil only its
// own game's command: the other game is found as before, the default folders of its own game still
// count for the search of every place, and only the lookup of that one game raises.
TEST(GamesInPrefixTest, ACommandOfTheWrongTypeSpoilsOnlyItsOwnGamesCommand) {
    const struct {
        int wrongGame;  // the game type whose command is of the wrong type
        const char* defaultExecutable;
        const char* defaultFolder;  // under drive_c, no trailing "/"
    } cases[] = {
        {0, "UT2003/System/UT2003.exe", "UT2003"},
        {1, "UnrealTournament/System/UnrealTournament.exe", "UnrealTournament"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wrongGame);
        const TempDir tmp;
        const int otherGame = 1 - c.wrongGame;
        const std::string registered = test::layOutRegisteredGame(
            tmp, "prefix", otherGame, otherGame == 0 ? "Games/UT2003" : "Games/UT");
        tmp.write("prefix/user.reg",
                  wineRegistry(
                      wineKey(c.wrongGame == 0 ? test::kUt2003CommandKey : test::kUnrealCommandKey,
                              "@=dword:00000001")));
        tmp.write("prefix/drive_c/" + std::string(c.defaultExecutable), "MZ");
        const std::string defaultFolder = tmp / "prefix/drive_c/" + c.defaultFolder;
        const WinePrefix prefix(tmp / "prefix");

        const auto games = gamesInPrefix(prefix);
        const GameInPrefix& wrong = games[static_cast<std::size_t>(c.wrongGame)];
        const GameInPrefix& other = games[static_cast<std::size_t>(otherGame)];
        EXPECT_TRUE(wrong.invalidType);
        EXPECT_EQ(wrong.folders, (std::vector<PrefixFolder>{{defaultFolder, ""}}));
        EXPECT_FALSE(other.invalidType);
        EXPECT_EQ(other.folders, (std::vector<PrefixFolder>{{registered, ""}}));

        try {
            installFolderInPrefix(prefix, gameTypeAt(c.wrongGame));
            ADD_FAILURE() << "no error";
        } catch (const ERegistryException& error) {
            EXPECT_STREQ(error.what(), "Invalid data type for ''");
        }
        EXPECT_EQ(installFolderInPrefix(prefix, gameTypeAt(otherGame)), registered);

        std::vector<FoundInstall> expected{{gameTypeAt(c.wrongGame), defaultFolder, "wine"},
                                           {gameTypeAt(otherGame), registered, "wine"}};
        if (c.wrongGame == 1) {
            std::swap(expected[0], expected[1]);  // UT2003's installs come first
        }
        EXPECT_EQ(
            findAllInstalls({{tmp / "prefix", tmp / "home"}, "", "", ""}, test::kUnhurriedSearch),
            expected);
    }
}

}  // namespace
}  // namespace pelliwick
