/*
 * Checks how the folder of a single game is worked out: by cutting a registry command, by looking
 * around the running program, and by reading a Wine prefix, where the registry comes first and the
 * default folder on drive C: second. The functions under test write their result into the choices
 * of a FakeWindow, which the tests fill beforehand to see what was left alone. findInstall sets
 * the game folder, and searchForGame builds on it by deriving the destination or telling the user
 * that nothing was found. Tests that change the current folder restore it before checking
 * anything.
 */
#include "discovery/installdiscovery.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "base/exceptions.h"
#include "discovery/prefixinstalls.h"
#include "support/fakewindow.h"
#include "support/tempdir.h"
#include "support/wineprefixfixture.h"

namespace pelliwick {
namespace {

using test::FakeWindow;
using test::kUnrealCommandKey;
using test::kUt2003CommandKey;
using test::TempDir;
using test::wineKey;
using test::wineRegistry;

// Compared with the shown message as a whole, so a change to the wording in the program has to be
// made here too.
constexpr const char* kNotFound =
    "UT/UT2003 information Not found in registry or at default install location";

// The command is cut after its executable, and the file name and the folder holding it are then
// dropped. C:\UnrealTournament\System\UnrealTournament.exe gives C:\UnrealTournament\, with the
// last backslash kept. A path with fewer than two backslashes has no such folder and gives an
// empty text.
TEST(GameFolderFromCommandTest, CutsTheCommandAsWindowsText) {
    struct Case {
        std::string command;
        std::string folder;
    };
    const Case cases[] = {
        {"C:\\UnrealTournament\\System\\UnrealTournament.exe %1", "C:\\UnrealTournament\\"},
        {"D:\\Games\\UT2003\\System\\UT2003.exe %1", "D:\\Games\\UT2003\\"},
        {"UT2003.exe %1", ""},
        // A quoted executable, and arguments holding backslashes, name the same folder.
        {"\"D:\\Games\\UT2003\\System\\UT2003.exe\" %1", "D:\\Games\\UT2003\\"},
        {"\"C:\\Program Files\\UT2003\\System\\UT2003.exe\" \"%1\"", "C:\\Program Files\\UT2003\\"},
        {"C:\\UnrealTournament\\System\\UnrealTournament.exe -ini=C:\\Cfg\\UT.ini %1",
         "C:\\UnrealTournament\\"},
        {"C:\\Program Files\\UT2003\\System\\UT2003.EXE %1", "C:\\Program Files\\UT2003\\"},
        {"C:\\UT.exeX\\System\\UT2003.exe %1", "C:\\UT.exeX\\"},  // ".exe" must end a word
        {"\"D:\\Games\\UT2003\\System\\UT2003.exe", "D:\\Games\\UT2003\\"},  // unclosed quote
        // Without an ".exe" the whole command is cut, as it always was.
        {"C:\\UT\\System\\UnrealTournament %1", "C:\\UT\\"},
        {"C:\\UT2003.exe %1", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(gameFolderFromCommand(c.command), c.folder) << c.command;
    }
}

// The program may lie in the game's main folder or in its System folder. The result keeps a final
// "/" in the first case and has none in the second, and the rows hold that difference fixed.
TEST(DetectLocalInstallTest, ProbesTheExecutablesFolder) {
    struct Case {
        const char* what;
        std::vector<std::string> files;
        std::vector<std::string> folders;
        std::string executableFolder;
        // The selection before the call. Where it differs from the expected gameType, the row
        // shows that detection changes it; in the rows that find nothing it has to stay as it was.
        int typeBefore;
        bool found;
        std::string gameDirectory;  // relative to the temporary folder
        int gameType;
    };
    // Names are matched without regard to letter case, as on Windows, and a folder called
    // UT2003.exe does not count as an executable.
    const Case cases[] = {
        {"in the installation folder",
         {"Games/UT/System/UnrealTournament.exe"},
         {},
         "Games/UT/",
         0,
         true,
         "Games/UT/",
         1},
        {"in the system folder",
         {"Games/UT/System/UnrealTournament.exe"},
         {},
         "Games/UT/System/",
         1,
         true,
         "Games/UT",
         1},
        {"beside both executables",
         {"Games/X/System/UnrealTournament.exe", "Games/X/System/UT2003.exe"},
         {},
         "Games/X/System/",
         0,
         true,
         "Games/X",
         0},
        {"letter case of the game's files",
         {"Games/UT2003/SYSTEM/ut2003.EXE"},
         {},
         "Games/UT2003/",
         1,
         true,
         "Games/UT2003/",
         0},
        {"a folder named like the executable",
         {},
         {"Games/UT2003/System/UT2003.exe"},
         "Games/UT2003/System/",
         1,
         false,
         "",
         1},
        {"elsewhere", {"Games/UT/System/UnrealTournament.exe"}, {}, "Tools/", 1, false, "", 1},
    };
    for (const auto& c : cases) {
        // A new folder for each row, so that game files from an earlier row cannot be found by a
        // later one.
        TempDir tmp;
        for (const auto& file : c.files) {
            tmp.write(file);
        }
        for (const auto& folder : c.folders) {
            tmp.folder(folder);
        }
        FakeWindow host;
        host.choices.gameType = gameTypeAt(c.typeBefore);
        // The program file itself is never created: the path is used only to work out which
        // folders to look in.
        const bool found =
            detectLocalInstall(host.choices, host, tmp / (c.executableFolder + "pelliwick"));
        EXPECT_EQ(found, c.found) << c.what;
        // When nothing is found, the game folder keeps the empty text it had in the new window.
        EXPECT_EQ(host.choices.gameDirectory, c.found ? tmp / c.gameDirectory : "") << c.what;
        EXPECT_EQ(indexOf(host.choices.gameType), c.gameType) << c.what;
        EXPECT_TRUE(host.gameFixed.has_value()) << c.what << ": the window is told either way";
        // A found game settles the question, so the choice of game is disabled and the search
        // button hidden; otherwise both stay available.
        EXPECT_EQ(host.isGameChoiceEnabled(), !c.found) << c.what;
        EXPECT_EQ(host.isSearchButtonVisible(), !c.found) << c.what;
    }
}

// An empty path has an empty folder part, and a relative name joined to that would be looked up in
// the current folder.
TEST(DetectLocalInstallTest, UnknownExecutablePathNeverProbesTheCurrentFolder) {
    TempDir tmp;
    // Bait in both places that a careless lookup would reach from the current folder: beside the
    // program and in a system folder below it.
    tmp.write("system/UT2003.exe");
    tmp.write("UT2003.exe");
    const std::string before = std::filesystem::current_path();
    std::filesystem::current_path(tmp.path());
    FakeWindow host;
    host.choices.gameType = gameTypeAt(1);
    const bool found = detectLocalInstall(host.choices, host, "");
    // The current folder belongs to the whole process. It is put back before the checks, so that a
    // failure cannot leave it changed for later tests, and before the temporary folder is removed.
    std::filesystem::current_path(before);
    EXPECT_FALSE(found);
    EXPECT_EQ(host.choices.gameDirectory, "");
    EXPECT_EQ(indexOf(host.choices.gameType), 1);
    // The optional holds false and is not empty: the window has been told that no game was found.
    EXPECT_EQ(host.gameFixed, false);
    EXPECT_EQ(host.isGameChoiceEnabled(), true);
    EXPECT_EQ(host.isSearchButtonVisible(), true);
}

// Installed elsewhere and run through a link in a game's System folder: /proc/self/exe names the
// link's target, so only the path the program was started by shows the game.
TEST(DetectLocalInstallTest, StartedThroughALinkInTheSystemFolder) {
    struct Case {
        const char* what;
        std::string executable;  // the real program, relative to the temporary folder
        // The path the program was called by, which may be a link. An empty text means that it is
        // not known.
        std::string startedBy;
        bool found;
        std::string gameDirectory;
        int gameType;
    };
    // In the first row bin/ holds no game, so the link's own folder decides and UT2003 is found.
    // In the last row both paths lead to a game and the real program's folder wins.
    const Case cases[] = {
        {"link in System", "bin/pelliwick", "games/UT2003/System/pelliwick", true, "games/UT2003",
         0},
        {"no started-by path", "bin/pelliwick", "", false, "", 1},
        // The program's own folder comes first.
        {"both in a game", "games/UT/System/pelliwick", "games/UT2003/System/pelliwick", true,
         "games/UT", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        tmp.write("bin/pelliwick");
        tmp.write("games/UT/System/pelliwick");
        tmp.write("games/UT/System/UnrealTournament.exe");
        tmp.write("games/UT2003/System/UT2003.exe");
        // Links to the program in bin/, so resolving the link loses the connection to the game
        // folder it stands in.
        std::filesystem::create_symlink(tmp / "bin/pelliwick",
                                        tmp / "games/UT2003/System/pelliwick");
        FakeWindow host;
        // Starting from 1 shows in the first row that the selection really is changed to 0.
        host.choices.gameType = gameTypeAt(1);
        // An unknown start path is passed as an empty text. Joining it to the temporary folder
        // would give that folder's own path, which is not empty.
        EXPECT_EQ(detectLocalInstall(host.choices, host, tmp / c.executable,
                                     c.startedBy.empty() ? "" : tmp / c.startedBy),
                  c.found);
        EXPECT_EQ(host.choices.gameDirectory, c.found ? tmp / c.gameDirectory : "");
        EXPECT_EQ(indexOf(host.choices.gameType), c.gameType);
        EXPECT_EQ(host.isGameChoiceEnabled(), !c.found);
        EXPECT_EQ(host.isSearchButtonVisible(), !c.found);
    }
}

// A prefix laid out as Wine lays it out: drive C: linked to drive_c, drive D: on another disk.
class FindInstallTest : public ::testing::Test {
protected:
    // Runs before each test on a new fixture object, so a registry or game file written by one
    // test is not there in the next.
    void SetUp() override {
        test::layOutWinePrefix(tmp, "prefix", "disk-d");
        tmp.folder("prefix/drive_c/windows");
        tmp.folder("disk-d/Games/UT2003/System");
        // Recognisable values that a user might have typed. Tests that expect no change compare
        // with exactly these texts.
        host.choices.gameDirectory = "typed/game/";
        host.choices.destination = "typed/shots/";
    }
    // Writes the whole system.reg anew, so a second call replaces the earlier key and does not add
    // to it.
    void registerCommand(const std::string& key, const std::string& valueLine) const {
        tmp.write("prefix/system.reg", wineRegistry(wineKey(key, valueLine)));
    }
    // Makes a new object for each call, so a test that has just rewritten the registry does not go
    // through an object made before that.
    WinePrefix prefix() const { return WinePrefix(tmp / "prefix"); }
    std::string driveC() const { return tmp / "prefix/drive_c"; }

    TempDir tmp;
    FakeWindow host;
};

// A registered command is believed as it stands: the test writes no executable into the named
// folders, and findInstall still succeeds.
TEST_F(FindInstallTest, RegistryCommandGivesTheGameFolderInThePrefix) {
    struct Case {
        int gameType;
        std::string key;
        std::string valueLine;
        std::string gameDirectory;  // relative to the temporary folder
    };
    const Case cases[] = {
        {0, kUt2003CommandKey, "@=\"D:\\\\games\\\\ut2003\\\\System\\\\UT2003.exe %1\"",
         "disk-d/Games/UT2003/"},
        {0, kUt2003CommandKey,
         "@=str(2):\"\\\"C:\\\\Program Files\\\\UT2003\\\\System\\\\UT2003.exe\\\" \\\"%1\\\"\"",
         "prefix/drive_c/Program Files/UT2003/"},
        {1, kUnrealCommandKey,
         "@=\"C:\\\\UnrealTournament\\\\System\\\\UnrealTournament.exe -ini=C:\\\\Cfg\\\\UT.ini "
         "%1\"",
         "prefix/drive_c/UnrealTournament/"},
    };
    for (const auto& c : cases) {
        registerCommand(c.key, c.valueLine);
        host.choices.gameType = gameTypeAt(c.gameType);
        EXPECT_TRUE(findInstall(host.choices, prefix())) << c.valueLine;
        EXPECT_EQ(host.choices.gameDirectory, tmp / c.gameDirectory) << c.valueLine;
        // findInstall leaves the destination alone; replacing it is left to searchForGame.
        EXPECT_EQ(host.choices.destination, "typed/shots/");
    }
}

// The registered game is the one at index 1. Neither index 0 nor -1, which stands outside the two
// games, may pick it up.
TEST_F(FindInstallTest, OnlyTheSelectedGamesKeyCounts) {
    registerCommand(kUnrealCommandKey, "@=\"C:\\\\UT\\\\System\\\\UnrealTournament.exe %1\"");
    host.choices.gameType = gameTypeAt(0);
    EXPECT_FALSE(findInstall(host.choices, prefix()));
    host.choices.gameType = gameTypeAt(-1);
    EXPECT_FALSE(findInstall(host.choices, prefix()));
    EXPECT_EQ(host.choices.gameDirectory, "typed/game/");
}

// With no usable command in the registry, the game is looked for in its default folder on drive
// C:. The result has the spelling of the disk, such as ut2003, and no "/" at the end.
TEST_F(FindInstallTest, DefaultFolderThroughDriveC) {
    struct Case {
        int gameType;
        std::string executable;  // under drive_c, in the case it lies on disk
        std::string gameDirectory;
    };
    const Case cases[] = {
        {0, "ut2003/SYSTEM/Ut2003.exe", "/ut2003"},
        {1, "UnrealTournament/System/UnrealTournament.exe", "/UnrealTournament"},
    };
    for (const auto& c : cases) {
        // Each row has its own prefix and not the fixture's, so the game of the first row is not
        // present in the second.
        TempDir own;
        own.link("prefix/dosdevices/c:", "../drive_c");
        own.write("prefix/drive_c/" + c.executable);
        // An empty registry value falls through to the default folder too.
        own.write("prefix/user.reg", wineRegistry(wineKey(kUt2003CommandKey, "@=\"\"")));
        FakeWindow local;
        local.choices.gameType = gameTypeAt(c.gameType);
        EXPECT_TRUE(findInstall(local.choices, WinePrefix(own / "prefix"))) << c.executable;
        EXPECT_EQ(local.choices.gameDirectory, own / "prefix/drive_c" + c.gameDirectory);
    }
}

TEST_F(FindInstallTest, NothingFoundChangesNothing) {
    // Both entries come close to a default install without being one, so the names alone must not
    // be enough.
    tmp.folder("prefix/drive_c/UT2003/System/UT2003.exe");              // a folder is no executable
    tmp.write("prefix/drive_c/UnrealTournament/UnrealTournament.exe");  // not in System
    for (int type : {0, 1}) {
        host.choices.gameType = gameTypeAt(type);
        EXPECT_FALSE(findInstall(host.choices, prefix()));
        EXPECT_EQ(host.choices.gameDirectory, "typed/game/");
    }
    host.choices.gameType = gameTypeAt(0);
    EXPECT_FALSE(findInstall(host.choices, WinePrefix(tmp / "no-such-prefix")));
    // An empty prefix path has to find nothing, just like a prefix that does not exist, and must
    // not raise an error.
    EXPECT_FALSE(findInstall(host.choices, WinePrefix(std::string())));
    EXPECT_EQ(host.choices.gameDirectory, "typed/game/");
}

TEST_F(FindInstallTest, WrongValueTypeRaisesAndChangesNothing) {
    // A good install in the default folder. The wrong value type still has to raise an error, and
    // the search must not quietly fall back to this folder.
    tmp.write("prefix/drive_c/UT2003/System/UT2003.exe");
    registerCommand(kUt2003CommandKey, "@=dword:00000001");
    try {
        searchForGame(host.choices, host, prefix());
        // Reached only when no exception came, which would otherwise let the test pass without
        // checking anything.
        ADD_FAILURE() << "no error";
    } catch (const ERegistryException& error) {
        // The name between the quotes is empty because the command is the key's default value,
        // written as @ in the registry file.
        EXPECT_STREQ(error.what(), "Invalid data type for ''");
    }
    // The error comes before anything is assigned, so both typed texts survive and no message is
    // shown.
    EXPECT_EQ(host.choices.gameDirectory, "typed/game/");
    EXPECT_EQ(host.choices.destination, "typed/shots/");
    EXPECT_TRUE(host.informationShown.empty());
}

// A successful search overwrites the typed destination with the ScreenShots folder of the game.
// The registry's folder already ends in "/", so nothing has to be added in between.
TEST_F(FindInstallTest, SearchReplacesTheDestination) {
    registerCommand(kUt2003CommandKey, "@=\"D:\\\\Games\\\\UT2003\\\\System\\\\UT2003.exe %1\"");
    searchForGame(host.choices, host, prefix());
    EXPECT_EQ(host.choices.gameDirectory, tmp / "disk-d/Games/UT2003/");
    EXPECT_EQ(host.choices.destination, tmp / "disk-d/Games/UT2003/ScreenShots/");
    EXPECT_TRUE(host.informationShown.empty());
}

// The default folder comes without a final "/", so one has to be put in: /UT2003 becomes
// /UT2003/ScreenShots/ and not /UT2003ScreenShots/.
TEST_F(FindInstallTest, SearchAddsTheMissingDelimiter) {
    tmp.write("prefix/drive_c/UT2003/System/UT2003.exe");
    searchForGame(host.choices, host, prefix());
    EXPECT_EQ(host.choices.gameDirectory, driveC() + "/UT2003");
    EXPECT_EQ(host.choices.destination, driveC() + "/UT2003/ScreenShots/");
}

// Such a value once set the game folder to the empty text, which the window then took for "/".
TEST_F(FindInstallTest, RegistryValueWithNoPlaceOnTheHostCountsAsMissing) {
    // None of these leads to a folder on the host: an unexpanded variable, a network share,
    // forward slashes where the cut needs backslashes, a path without a drive, and a bare file
    // name.
    const std::string valueLines[] = {
        "@=str(2):\"%SystemDrive%\\\\UT2003\\\\System\\\\UT2003.exe %1\"",
        "@=\"\\\\\\\\server\\\\share\\\\UT2003\\\\System\\\\UT2003.exe %1\"",
        "@=\"C:/UT2003/System/UT2003.exe %1\"",
        "@=\"\\\\UT2003\\\\System\\\\UT2003.exe %1\"",
        "@=\"UT2003.exe %1\"",
    };
    // The order matters: the first pass creates the default install and the second removes it, so
    // the same values are tried with and without something to fall back on.
    for (const bool defaultFolderPresent : {true, false}) {
        if (defaultFolderPresent) {
            tmp.write("prefix/drive_c/UT2003/System/UT2003.exe", "MZ");
        } else {
            std::filesystem::remove_all(driveC() + "/UT2003");
        }
        for (const auto& valueLine : valueLines) {
            SCOPED_TRACE(valueLine + (defaultFolderPresent ? ", default folder" : ", nothing"));
            registerCommand(kUt2003CommandKey, valueLine);
            // A new window for each value, since a successful search would otherwise leave its
            // folder behind for the next check.
            FakeWindow search;
            search.choices.gameDirectory = "typed/game/";
            search.choices.destination = "typed/shots/";
            searchForGame(search.choices, search, prefix());
            if (defaultFolderPresent) {
                EXPECT_EQ(search.choices.gameDirectory, driveC() + "/UT2003");
                EXPECT_EQ(search.choices.destination, driveC() + "/UT2003/ScreenShots/");
                EXPECT_TRUE(search.informationShown.empty());
            } else {
                EXPECT_EQ(search.choices.gameDirectory, "typed/game/");
                EXPECT_EQ(search.choices.destination, "typed/shots/");
                // Exactly one message, and the typed folders stay: a bad value is treated like a
                // missing one and not as an error.
                EXPECT_EQ(search.informationShown, std::vector<std::string>{kNotFound});
            }
        }
    }
}

// Here the prefix has neither a registered command nor a default install. The user gets one
// message and keeps the typed folders.
TEST_F(FindInstallTest, SearchWithNothingFoundTellsTheUser) {
    searchForGame(host.choices, host, prefix());
    EXPECT_EQ(host.informationShown, std::vector<std::string>{kNotFound});
    EXPECT_EQ(host.choices.gameDirectory, "typed/game/");
    EXPECT_EQ(host.choices.destination, "typed/shots/");
}

// Wine refuses a relative WINEPREFIX; games registered in ~/.wine, or in a prefix by that name
// below the current folder, must not be offered through it.
TEST(SearchThroughTheEnvironmentTest, RelativeWinePrefixFindsNothing) {
    TempDir tmp;
    // Both prefixes hold a registered game with its executable, so a wrong fallback to ~/.wine and
    // a lookup below the current folder would each succeed and be noticed.
    for (const std::string prefix : {"home/.wine", "work/prefix"}) {
        tmp.link(prefix + "/dosdevices/c:", "../drive_c");
        tmp.write(prefix + "/drive_c/UT2003/System/UT2003.exe", "MZ");
        tmp.write(prefix + "/system.reg",
                  wineRegistry(
                      wineKey(kUt2003CommandKey, "@=\"C:\\\\UT2003\\\\System\\\\UT2003.exe %1\"")));
    }
    const std::string before = std::filesystem::current_path();
    // From here the relative name "prefix" would lead to work/prefix, which exists.
    std::filesystem::current_path(tmp / "work");
    FakeWindow host;
    const WinePrefix relative = WinePrefix::fromEnvironment({"prefix", tmp / "home"});
    const bool found = findInstall(host.choices, relative);
    // Restored before the checks, and before the temporary folder that contains it is removed.
    std::filesystem::current_path(before);
    EXPECT_FALSE(found);
    EXPECT_EQ(host.choices.gameDirectory, "");
    // Shows that the prefix was turned down as such, and not merely searched without success.
    EXPECT_TRUE(relative.refused());

    // The same home without WINEPREFIX: ~/.wine is searched.
    EXPECT_TRUE(findInstall(host.choices, WinePrefix::fromEnvironment({"", tmp / "home"})));
    EXPECT_EQ(host.choices.gameDirectory, tmp / "home/.wine/drive_c/UT2003/");
}

// The registry as a game's installer leaves it under Wine: the per-machine classes in system.reg
// among many other keys, the user's own classes without the game, drive Z: for the host's root.
TEST(SearchInARealisticPrefixTest, FindsTheInstalledGame) {
    TempDir tmp;
    tmp.link("prefix/dosdevices/c:", "../drive_c");
    // Drive Z: makes the whole host reachable from the prefix, as Wine sets it up by default. It
    // must not disturb the way C: is resolved.
    tmp.link("prefix/dosdevices/z:", "/");
    tmp.write("prefix/drive_c/Program Files/Infogrames/UT2003/System/UT2003.exe", "MZ");
    // Several keys lie close to the wanted one. DefaultIcon even holds a path to the same
    // executable, but the folder has to come from the command key. The Blob value runs over two
    // lines, which the reader has to get past.
    tmp.write(
        "prefix/system.reg",
        wineRegistry(
            wineKey("Software\\\\Classes\\\\.ut2", "@=\"UT2003.Map\"") +
            wineKey("Software\\\\Classes\\\\UT2003.Map", "@=\"Unreal Tournament 2003 Map\"") +
            wineKey("Software\\\\Classes\\\\UT2003.Map\\\\DefaultIcon",
                    "@=\"C:\\\\Program Files\\\\Infogrames\\\\UT2003\\\\System\\\\UT2003.exe,0\"") +
            wineKey("Software\\\\Classes\\\\UT2003.Map\\\\Shell", "") +
            wineKey("Software\\\\Classes\\\\UT2003.Map\\\\Shell\\\\open", "") +
            wineKey(kUt2003CommandKey,
                    "@=\"\\\"C:\\\\Program Files\\\\Infogrames\\\\UT2003\\\\System\\\\"
                    "UT2003.exe\\\" \\\"%1\\\"\"") +
            wineKey("Software\\\\Microsoft\\\\Windows\\\\CurrentVersion",
                    "\"ProgramFilesDir\"=\"C:\\\\Program Files\"\n\"Blob\"=hex:00,01,\\\n  "
                    "02,03")));
    // The user's registry exists but has no command for the game, so the search has to go on to
    // the machine's registry.
    tmp.write("prefix/user.reg",
              "WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n"
              "#arch=win32\n\n" +
                  wineKey("Software\\\\Classes\\\\.txt", "@=\"txtfile\"") +
                  wineKey("Software\\\\Wine\\\\Drives", "\"c:\"=\"hd\""));
    // The home names another user's folder. An absolute prefix is used in its place, so the home
    // plays no part here.
    const WinePrefix prefix = WinePrefix::fromEnvironment({tmp / "prefix", "/home/somebody-else"});
    FakeWindow host;
    // A destination chosen earlier, which the successful search replaces with the game's own
    // ScreenShots folder.
    host.choices.destination = "/home/ann/Pictures/";
    searchForGame(host.choices, host, prefix);
    // The final "/" comes from cutting the registry command, and the space in Program Files has to
    // survive because the command is quoted.
    const std::string game = tmp / "prefix/drive_c/Program Files/Infogrames/UT2003/";
    EXPECT_EQ(host.choices.gameDirectory, game);
    EXPECT_EQ(host.choices.destination, game + "ScreenShots/");
    EXPECT_TRUE(host.informationShown.empty());
}

}  // namespace
}  // namespace pelliwick
