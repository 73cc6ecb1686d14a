/*
 * Lays out game folders, Wine prefixes and launcher files in a temporary directory and checks
 * which installs the search reports, with their game, folder and source. In the layout tests
 * `fakeMachine` supplies the environment, the test adjusts it and writes its files, and only then
 * `findAllInstalls` runs, since both are read during the search. The time budget is tested apart
 * from the disk, by giving `collectWithin` small searches of its own. The last test passes found
 * installs to `searchForGame` with a fake window, to see what the user is offered and what the
 * pick changes.
 */
#include "discovery/gameplaces.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "base/pathterms.h"
#include "discovery/installdiscovery.h"
#include "discovery/placereaders.h"
#include "os/filesystem.h"
#include "support/fakewindow.h"
#include "support/gamehomes.h"
#include "support/tempdir.h"

namespace pelliwick {
namespace {

using test::kUnhurriedSearch;
using test::layOutGameFolder;
using test::layOutRegisteredGame;
using test::TempDir;

// A machine in a temporary folder: the home at home/, the machine-wide places under root/.
PlacesEnvironment fakeMachine(const TempDir& tmp) {
    // The home and root in the result lie under `tmp`, which must outlive the search. Cases that
    // need a prefix, config or data folder of their own set it on the returned environment.
    tmp.folder("home");
    tmp.folder("root");
    return {{"", tmp / "home"}, "", "", tmp / "root"};
}

// One line per install, for the failure messages, so that a wrong count also shows what was found.
std::string describe(const std::vector<FoundInstall>& installs) {
    std::string text;
    for (const FoundInstall& install : installs) {
        text += std::string(gameShortName(install.game)) + " " + install.folder + " " +
                install.source + "\n";
    }
    return text;
}

// Each case makes one place lead to one game. Expecting exactly one install checks two things at
// once: the place is read, and no other route reports the same game again.
TEST(FindAllInstallsTest, FindsTheGameAtEachKindOfPlaceWithItsSource) {
    struct Case {
        // Shown by `SCOPED_TRACE` when the case fails.
        const char* what;
        // Lays out the place in the fake machine; returns the game folder it leads to.
        std::function<std::string(const TempDir&, PlacesEnvironment&)> layOut;
        // Must agree with the number given to `layOutRegisteredGame`, where 0 lays out UT2003 and
        // 1 Unreal Tournament.
        GameType game;
        const char* source;
    };
    const Case cases[] = {
        {"$WINEPREFIX",
         [](const TempDir& tmp, PlacesEnvironment& env) {
             // The prefix lies outside the home, so this setting is the only thing that leads to
             // it.
             env.wine.winePrefix = tmp / "elsewhere";
             return layOutRegisteredGame(tmp, "elsewhere", 0, "UT2003");
         },
         GameType::Ut2003, "wine"},
        {"~/.wine",
         [](const TempDir& tmp, PlacesEnvironment&) {
             return layOutRegisteredGame(tmp, "home/.wine", 1, "Games/UT");
         },
         GameType::Ut, "wine"},
        {"GOG's default folder in ~/.wine",
         [](const TempDir& tmp, PlacesEnvironment&) {
             // The link's target is relative to `dosdevices`, so drive C: resolves to
             // `home/.wine/drive_c`. The case writes no registry command; the game has to be found
             // by the folder it lies in.
             tmp.link("home/.wine/dosdevices/c:", "../drive_c");
             return layOutGameFolder(tmp, "home/.wine/drive_c/GOG Games/Unreal Tournament GOTY",
                                     "System/UnrealTournament.exe");
         },
         GameType::Ut, "gog"},
        {"a Lutris game file naming the prefix",
         [](const TempDir& tmp, PlacesEnvironment&) {
             // The executable named here does not exist, so the prefix line has to lead to the
             // game. In these strings `/` binds tighter than `+`: each path is complete before it
             // is joined to the text.
             tmp.write("home/.config/lutris/games/unreal-tournament-1700000000.yml",
                       "game:\n  exe: drive_c/missing.exe\n  prefix: " + tmp / "Games/ut" +
                           "\nsystem: {}\nwine:\n  version: lutris-7.2\n");
             return layOutRegisteredGame(tmp, "Games/ut", 1, "UnrealTournament");
         },
         GameType::Ut, "lutris"},
        {"a Lutris game file (Flatpak, data folder) naming a native executable",
         [](const TempDir& tmp, PlacesEnvironment&) {
             // No prefix at all: the absolute path of the executable gives the game folder, two
             // levels up from the file. The single quotes must not end up in the path.
             tmp.write("home/.var/app/net.lutris.Lutris/data/lutris/games/ut2003-1.yml",
                       "game:\n  exe: '" + tmp / "ut2003/System/ut2003-bin" + "'\n");
             return layOutGameFolder(tmp, "ut2003", "System/ut2003-bin");
         },
         GameType::Ut2003, "lutris"},
        {"a Lutris game file with the executable inside the prefix",
         [](const TempDir& tmp, PlacesEnvironment& env) {
             // Takes the place of `.config` in the home. The executable is relative to the prefix,
             // which comes on a later line, so the two can be joined only once both are read. The
             // quotes and the trailing comment are not part of the prefix.
             env.configHome = tmp / "xdg-config";
             tmp.write("xdg-config/lutris/games/ut.yml",
                       "game:\n  exe: \"drive_c/GOG Games/UT/System/UnrealTournament.exe\"\n"
                       "  prefix: \"" +
                           tmp / "Games/gog" + "\"  # the GOG installer's\n");
             tmp.folder("Games/gog/drive_c");
             return layOutGameFolder(tmp, "Games/gog/drive_c/GOG Games/UT",
                                     "System/UnrealTournament.exe");
         },
         GameType::Ut, "lutris"},
        {"a bottle",
         [](const TempDir& tmp, PlacesEnvironment& env) {
             // Takes the place of `.local/share` in the home, where the next case keeps its
             // bottle.
             env.dataHome = tmp / "xdg-data";
             return layOutRegisteredGame(tmp, "xdg-data/bottles/bottles/Games", 0, "UT2003");
         },
         GameType::Ut2003, "bottles"},
        {"a program added to a bottle kept elsewhere",
         [](const TempDir& tmp, PlacesEnvironment&) {
             // Two steps: the placeholder in the usual folder names the bottle's real path, and
             // the `bottle.yml` found there lists the program.
             tmp.write("home/.local/share/bottles/bottles/UT/placeholder.yml",
                       "Path: " + tmp / "big-disk/UT" + "\n");
             // The program's path is a Windows one. `C:\Games\UT\System\UnrealTournament.exe` has
             // to come out as the folder `big-disk/UT/drive_c/Games/UT`.
             tmp.write("big-disk/UT/bottle.yml",
                       "Name: UT\nExternal_Programs:\n  3f2a-77:\n    executable: "
                       "UnrealTournament.exe\n    name: UT\n    path: "
                       "C:\\Games\\UT\\System\\UnrealTournament.exe\n");
             tmp.folder("big-disk/UT/drive_c");
             return layOutGameFolder(tmp, "big-disk/UT/drive_c/Games/UT",
                                     "System/UnrealTournament.exe");
         },
         GameType::Ut, "bottles"},
        {"a game Heroic installed",
         [](const TempDir& tmp, PlacesEnvironment&) {
             // The raw strings keep the JSON's own quotes readable. The second ends with the quote
             // that opens the path, and the last begins with the one that closes it.
             tmp.write("home/.config/heroic/gog_store/installed.json",
                       R"({"installed":[{"appName":"1207658691","platform":"windows",)"
                       R"("install_path":")" +
                           tmp / "home/Games/Heroic/UT" + R"("}]})");
             return layOutGameFolder(tmp, "home/Games/Heroic/UT", "System/UnrealTournament.exe");
         },
         GameType::Ut, "heroic"},
        {"a Heroic game's Proton prefix",
         [](const TempDir& tmp, PlacesEnvironment&) {
             // The file names the folder above `pfx`, while the Wine prefix itself, as Proton lays
             // it out, is the `pfx` inside it. The search has to try that level too.
             tmp.write("home/.config/heroic/GamesConfig/1207658691.json",
                       R"({"1207658691": {"winePrefix": ")" + tmp / "prefixes/UT" +
                           R"(", "wineVersion": {"type": "proton"}}})");
             return layOutRegisteredGame(tmp, "prefixes/UT/pfx", 1, "UnrealTournament");
         },
         GameType::Ut, "heroic"},
        {"a second Steam library",
         [](const TempDir& tmp, PlacesEnvironment&) {
             // Library "0" is the Steam folder itself and holds no game here; the game is in "1".
             // The nested "apps" block has to be passed over without losing track of the braces.
             tmp.write("home/.steam/steam/steamapps/libraryfolders.vdf",
                       "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" +
                           tmp / "home/.steam/steam" + "\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" +
                           tmp / "games-disk" +
                           "\"\n\t\t\"mounted\"\t\t\"1\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"13240\"\t"
                           "\t\"123\"\n\t\t}\n\t}\n}\n");
             // `installdir` is only a name: the game folder is that name under `steamapps/common`
             // of the same library.
             tmp.write("games-disk/steamapps/appmanifest_13240.acf",
                       "\"AppState\"\n{\n\t\"appid\"\t\t\"13240\"\n\t\"installdir\"\t\t"
                       "\"Unreal Tournament\"\n}\n");
             return layOutGameFolder(tmp, "games-disk/steamapps/common/Unreal Tournament",
                                     "System/UnrealTournament.exe");
         },
         GameType::Ut, "steam"},
        {"Steam's Proton prefix of the game",
         [](const TempDir& tmp, PlacesEnvironment&) {
             // Another form of the list: the number is followed directly by the path instead of a
             // block, the outer key is spelled with capitals, and everything stands on one line.
             tmp.write("home/.local/share/Steam/steamapps/libraryfolders.vdf",
                       "\"LibraryFolders\" { \"1\" \"" + tmp / "old-library" + "\" }");
             // The library holds no app manifest in this case. The game is reached through the
             // prefix that Proton keeps under the app's number.
             tmp.folder("old-library/steamapps/compatdata/13240/pfx/drive_c");
             tmp.link("old-library/steamapps/compatdata/13240/pfx/dosdevices/c:", "../drive_c");
             return layOutGameFolder(tmp,
                                     "old-library/steamapps/compatdata/13240/pfx/drive_c/"
                                     "UnrealTournament",
                                     "System/UnrealTournament.exe");
         },
         GameType::Ut, "steam"},
        {"a PlayOnLinux prefix",
         [](const TempDir& tmp, PlacesEnvironment&) {
             return layOutRegisteredGame(tmp, "home/.PlayOnLinux/wineprefix/UT2003", 0, "UT2003");
         },
         GameType::Ut2003, "playonlinux"},
        {"a PlayOnLinux shortcut exporting its prefix",
         [](const TempDir& tmp, PlacesEnvironment&) {
             // The shortcut is a shell script, read here as text. Only the export of WINEPREFIX
             // matters; the lines around it, one of which uses the variable, must not confuse the
             // reading.
             tmp.write("home/.PlayOnLinux/shortcuts/Unreal Tournament",
                       "#!/usr/bin/env playonlinux-bash\n[ \"$PLAYONLINUX\" = \"\" ] && exit 0\n"
                       "export WINEPREFIX=\"" +
                           tmp / "pol-elsewhere" +
                           "\"\nexport WINEDEBUG=\"-all\"\ncd \"$WINEPREFIX/drive_c\"\n");
             return layOutRegisteredGame(tmp, "pol-elsewhere", 1, "UT");
         },
         GameType::Ut, "playonlinux"},
        {"a Phoenicis container",
         [](const TempDir& tmp, PlacesEnvironment&) {
             return layOutRegisteredGame(tmp, "home/.Phoenicis/containers/wineprefix/ut", 1, "UT");
         },
         GameType::Ut, "phoenicis"},
        {"a CrossOver bottle",
         [](const TempDir& tmp, PlacesEnvironment&) {
             return layOutRegisteredGame(tmp, "home/.cxoffice/Games", 0, "UT2003");
         },
         GameType::Ut2003, "crossover"},
        {"the community installer's folder (469, 64-bit)",
         [](const TempDir& tmp, PlacesEnvironment&) {
             // The only executable is in `System64`, so a search that looked in `System` alone
             // would miss this install.
             return layOutGameFolder(tmp, "home/.local/share/OldUnreal/UnrealTournament",
                                     "System64/ut-bin-amd64");
         },
         GameType::Ut, "native"},
        {"the community installer's desktop entry",
         [](const TempDir& tmp, PlacesEnvironment&) {
             // `ut469` is a folder that just this entry names. The quotes and the `%u` after them
             // belong to the command line and not to the path.
             tmp.write("home/.local/share/applications/OldUnreal-UnrealTournament.desktop",
                       "[Desktop Entry]\nType=Application\nName=Unreal Tournament\nExec=\"" +
                           tmp / "ut469/SystemARM64/ut-bin-arm64" + "\" %u\n");
             return layOutGameFolder(tmp, "ut469", "SystemARM64/ut-bin-arm64");
         },
         GameType::Ut, "native"},
        {"a distribution package in /opt (469b, 32-bit)",
         [](const TempDir& tmp, PlacesEnvironment&) {
             // The machine-wide places are taken below the environment's root, so `/opt` is
             // `root/opt` here.
             return layOutGameFolder(tmp, "root/opt/unreal-tournament-goty", "System/ut-bin-x86");
         },
         GameType::Ut, "native"},
        {"native UT2003 in /usr/local/games",
         [](const TempDir& tmp, PlacesEnvironment&) {
             return layOutGameFolder(tmp, "root/usr/local/games/ut2003", "System/ut2003-bin");
         },
         GameType::Ut2003, "native"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, or the games of earlier cases would be counted too.
        const TempDir tmp;
        PlacesEnvironment environment = fakeMachine(tmp);
        const std::string folder = c.layOut(tmp, environment);
        const auto installs = findAllInstalls(environment, kUnhurriedSearch);
        ASSERT_EQ(installs.size(), 1u) << describe(installs);
        EXPECT_EQ(installs[0].game, c.game);
        EXPECT_EQ(installs[0].source, c.source);
        // Compared as folders and not as text, since an install found through the registry is
        // given with a trailing "/" and others without.
        EXPECT_TRUE(sameFolder(installs[0].folder, folder)) << installs[0].folder;
    }
}

// Compares whole entries, so this test also fixes the spelling of the folders and the order of the
// sources: wine, then crossover, then native.
TEST(FindAllInstallsTest, ListsEveryInstallInTableOrderWithFoldersAsDiscoveryGivesThem) {
    const TempDir tmp;
    const PlacesEnvironment environment = fakeMachine(tmp);
    // Laid out in another order than the table's.
    layOutGameFolder(tmp, "root/usr/local/games/ut2003", "System/ut2003-bin");
    layOutRegisteredGame(tmp, "home/.cxoffice/UT", 1, "UT");
    const std::string wine = layOutRegisteredGame(tmp, "home/.wine", 1, "UnrealTournament");
    // Has no registry command in this test and is found by its place in `drive_c`. It is still
    // listed before the registered game of the same prefix.
    layOutGameFolder(tmp, "home/.wine/drive_c/UT2003", "System/UT2003.exe");
    const auto installs = findAllInstalls(environment, kUnhurriedSearch);
    const std::vector<FoundInstall> expected{
        {GameType::Ut2003, tmp / "home/.wine/drive_c/UT2003", "wine"},
        {GameType::Ut, wine, "wine"},  // from the registry: the command's folder, with its "/"
        {GameType::Ut, tmp / "home/.cxoffice/UT/drive_c/UT/", "crossover"},
        {GameType::Ut2003, tmp / "root/usr/local/games/ut2003", "native"},
    };
    EXPECT_EQ(installs, expected) << describe(installs);
    // Keeps the order of the full list and drops the other game's entries.
    EXPECT_EQ(installsOf(installs, GameType::Ut2003),
              (std::vector<FoundInstall>{expected[0], expected[3]}));
}

// Five routes lead to one game folder. The expected source is "wine", the first of them in search
// order.
TEST(FindAllInstallsTest, CountsAFolderReachedTwiceOnce) {
    const TempDir tmp;
    PlacesEnvironment environment = fakeMachine(tmp);
    const std::string folder = layOutRegisteredGame(tmp, "home/.wine", 0, "UT2003");
    // The same prefix through $WINEPREFIX (by a link), a Lutris game file and a PlayOnLinux
    // shortcut; the same game folder through a second prefix's drive D:.
    tmp.link("prefix-link", tmp / "home/.wine");
    // The link gives the same prefix another path, so comparing paths as text would count the game
    // twice.
    environment.wine.winePrefix = tmp / "prefix-link";
    tmp.write("home/.config/lutris/games/ut2003.yml", "game:\n  prefix: " + tmp / "home/.wine");
    tmp.write("home/.PlayOnLinux/shortcuts/UT2003",
              "export WINEPREFIX='" + tmp / "home/.wine" + "'\n");
    tmp.folder("home/.cxoffice/other/drive_c");
    // Drive D: of this prefix is drive C: of the first, so `D:\UT2003` is the folder
    // `home/.wine/drive_c/UT2003`.
    tmp.link("home/.cxoffice/other/dosdevices/d:", tmp / "home/.wine/drive_c");
    // Four backslashes here are two in the file, which is the registry format's way of writing
    // one. The value read is `D:\UT2003\System\UT2003.exe %1`.
    tmp.write("home/.cxoffice/other/system.reg",
              test::wineRegistry(test::wineKey(test::kUt2003CommandKey,
                                               "@=\"D:\\\\UT2003\\\\System\\\\UT2003.exe %1\"")));
    const auto installs = findAllInstalls(environment, kUnhurriedSearch);
    ASSERT_EQ(installs.size(), 1u) << describe(installs);
    EXPECT_EQ(installs[0].source, "wine");
    EXPECT_TRUE(sameFolder(installs[0].folder, folder));
}

// Whatever a launcher's file holds, the search ends, finds nothing there and goes on to the next
// place: the ~/.cxoffice game laid out beside each case is still found.
TEST(FindAllInstallsTest, BadConfigurationReadsAsNothingHere) {
    const std::string huge(2 * 1024 * 1024, 'a');
    // Deep enough that a parser calling itself for each bracket without a limit would be likely to
    // run out of stack.
    const std::string deep(100000, '[');
    struct Case {
        const char* what;
        // Returns nothing, as `ASSERT_EQ` needs in the lambdas below. A failed assertion there
        // leaves only the lambda, and the test goes on.
        std::function<void(const TempDir&)> layOut;
    };
    const Case cases[] = {
        {"a Lutris file that is not YAML",
         [](const TempDir& tmp) {
             tmp.write("home/.config/lutris/games/x.yml", "\x01\xff:{{[\n");
         }},
        {"a Lutris file past the size limit",
         [&](const TempDir& tmp) {
             // The prefix line comes before the filler and a game does lie in that prefix, so only
             // the size of the file keeps it out of the results.
             tmp.write("home/.config/lutris/games/x.yml",
                       "game:\n  prefix: " + tmp / "big" + "\n#" + huge);
             layOutRegisteredGame(tmp, "big", 1, "UT");
         }},
        {"a Lutris game file that is a FIFO",
         [](const TempDir& tmp) {
             tmp.folder("home/.config/lutris/games");
             // Opening a FIFO for reading normally waits for a writer. None ever comes here, so a
             // plain open would never return.
             ASSERT_EQ(::mkfifo((tmp / "home/.config/lutris/games/x.yml").c_str(), 0600), 0);
         }},
        {"Heroic JSON nested past any launcher's",
         [&](const TempDir& tmp) {
             tmp.write("home/.config/heroic/gog_store/installed.json", "{\"installed\":" + deep);
         }},
        {"a Steam library list with unbalanced braces",
         [](const TempDir& tmp) {
             // The text ends inside two open blocks, so the reader has to stop at the end of the
             // input and not wait for a closing brace.
             tmp.write("home/.steam/steam/steamapps/libraryfolders.vdf",
                       "\"libraryfolders\" { \"0\" { \"path\" \"/\" ");
         }},
        {"a Steam library on an unmounted drive",
         [](const TempDir& tmp) {
             // The folder and the game in it are really there, so the "mounted" value of 0 is what
             // must keep the library from being read.
             tmp.write("home/.steam/steam/steamapps/libraryfolders.vdf",
                       "\"libraryfolders\" { \"1\" { \"path\" \"" + tmp / "gone" +
                           "\" \"mounted\" \"0\" } }");
             layOutGameFolder(tmp, "gone/steamapps/common/UT", "System/UnrealTournament.exe");
             tmp.write("gone/steamapps/appmanifest_13240.acf",
                       "\"AppState\" { \"installdir\" \"UT\" }");
         }},
        {"an app manifest leading out of the library",
         [](const TempDir& tmp) {
             tmp.write("home/.steam/steam/steamapps/appmanifest_13240.acf",
                       "\"AppState\" { \"installdir\" \"..\" }");
             layOutGameFolder(tmp, "home/.steam/steam", "System/UnrealTournament.exe");
         }},
        {"a shortcut whose prefix needs the shell",
         [](const TempDir& tmp) {
             // Only a shell would expand `$HOME`. The shortcut in the test above is accepted
             // because its path is spelled out in full.
             tmp.write("home/.PlayOnLinux/shortcuts/UT",
                       "export WINEPREFIX=\"$HOME/../../" + tmp / "pol" + "\"\n");
             layOutRegisteredGame(tmp, "pol", 1, "UT");
         }},
        {"a registry value of the wrong type",
         [](const TempDir& tmp) {
             // With a `drive_c` and a registry file this looks like a real prefix, so its registry
             // is read and the number is met where a command string is expected.
             tmp.folder("home/.PlayOnLinux/wineprefix/x/drive_c");
             tmp.write("home/.PlayOnLinux/wineprefix/x/system.reg",
                       test::wineRegistry(test::wineKey(test::kUnrealCommandKey, "@=dword:1")));
         }},
        {"prefixes that are links looping",
         [](const TempDir& tmp) {
             tmp.folder("home/.Phoenicis/containers/wineprefix");
             // `a` and `b` point at each other, and the Steam link below points at itself. None of
             // them can be resolved; following them ends in an error from the system.
             ASSERT_EQ(::symlink("b", (tmp / "home/.Phoenicis/containers/wineprefix/a").c_str()),
                       0);
             ASSERT_EQ(::symlink("a", (tmp / "home/.Phoenicis/containers/wineprefix/b").c_str()),
                       0);
             ASSERT_EQ(::symlink("steam", (tmp / "home/.steam/steam").c_str()), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TempDir tmp;
        const PlacesEnvironment environment = fakeMachine(tmp);
        // Must exist before the case is laid out, because `symlink` does not create the folders
        // above the link.
        tmp.folder("home/.steam");
        c.layOut(tmp);
        const std::string beside = layOutRegisteredGame(tmp, "home/.cxoffice/UT2003", 0, "UT2003");
        const auto installs = findAllInstalls(environment, kUnhurriedSearch);
        // One exact entry: the game beside was found, and the bad place added nothing of its own.
        const std::vector<FoundInstall> expected{{GameType::Ut2003, beside, "crossover"}};
        EXPECT_EQ(installs, expected) << describe(installs);
    }
}

TEST(FindAllInstallsTest, AFolderOfPrefixesIsReadOnlyUpToItsLimit) {
    const TempDir tmp;
    const PlacesEnvironment environment = fakeMachine(tmp);
    // Fills the folder to exactly the limit, so the registered prefix added next makes one entry
    // too many.
    for (std::size_t i = 0; i < kMaxEntriesPerFolder; ++i) {
        tmp.folder("home/.cxoffice/" + std::to_string(1000 + i));
    }
    // Sorted after every other name, and so past the limit whatever order the listing gives: it
    // may or may not be read, but the search ends either way.
    layOutRegisteredGame(tmp, "home/.cxoffice/zz", 0, "UT2003");
    // Both 0 and 1 pass, since the limit may be reached before or after the registered prefix is
    // met.
    EXPECT_LE(findAllInstalls(environment, kUnhurriedSearch).size(), 1u);
}

TEST(FindAllInstallsTest, PlacesWithoutAKnownFolderAreNotSearched) {
    // A relative home would be taken against whatever the current folder is.
    EXPECT_TRUE(
        findAllInstalls(PlacesEnvironment{{"", "relative/home"}, "", "", ""}, kUnhurriedSearch)
            .empty());
}

// A place that never answers (a network share gone away) holds up its own thread only: the caller
// goes on with what was found before it, and the thread ends by itself once the place answers.
TEST(FindAllInstallsTest, APlaceThatHangsCostsTheBudgetAndKeepsWhatWasFound) {
    // Shared by the test and the search's thread, with the mutex guarding both flags. `open` lets
    // the blocked search go on, and `searchEnded` tells the test that it has finished.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        bool searchEnded = false;
    };
    // Captured by value below, so the search's thread holds a share of its own. It can still be
    // running after `collectWithin` has returned, and must not depend on this function's locals.
    const auto gate = std::make_shared<Gate>();
    const auto installs = collectWithin(std::chrono::seconds(1), [gate](const InstallSink& sink) {
        sink({GameType::Ut, "/before/the/hang", "wine"});
        std::unique_lock lock(gate->mutex);
        // Blocks until the test opens the gate, well after the one-second budget has run out.
        // Waiting releases the mutex, so the test can take it to set `open`.
        gate->changed.wait(lock, [&] { return gate->open; });
        // Called when `collectWithin` has already returned. The sink must still be usable by then,
        // and this late install must not reach the list the caller holds.
        sink({GameType::Ut2003, "/after/the/hang", "steam"});
        gate->searchEnded = true;
        gate->changed.notify_all();
    });
    // Checked while the gate is still closed: the install reported before the hang is kept, though
    // the search has not ended.
    ASSERT_EQ(installs.size(), 1u);
    EXPECT_EQ(installs[0].folder, "/before/the/hang");

    std::unique_lock lock(gate->mutex);
    gate->open = true;
    gate->changed.notify_all();
    // Waits for the search to get past its late `sink` call, so that the test does not end with
    // that thread still at work. The wait gives up the mutex, which the search needs in order to
    // go on.
    gate->changed.wait(lock, [&] { return gate->searchEnded; });

    // A search that ends in time gives everything, in order.
    const auto all = collectWithin(std::chrono::minutes(1), [](const InstallSink& sink) {
        sink({GameType::Ut, "/a", "wine"});
        sink({GameType::Ut2003, "/b", "lutris"});
    });
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].folder, "/b");
}

// Search For ...: the prefix's own install first, then the other places'; with several, the user
// picks one, and declining changes nothing.
TEST(SearchForGameTest, OffersEveryInstallOfTheSelectedGameAndTakesThePick) {
    const TempDir tmp;
    const PlacesEnvironment environment = fakeMachine(tmp);
    const std::string wine = layOutRegisteredGame(tmp, "home/.wine", 1, "UnrealTournament");
    const std::string native =
        layOutGameFolder(tmp, "home/.local/share/OldUnreal/UnrealTournament", "System/ut-bin");
    // The other game, which must not be offered when Unreal Tournament is the one searched for.
    layOutGameFolder(tmp, "root/usr/local/games/ut2003", "System/ut2003-bin");
    // Includes the install in `home/.wine`, which `searchForGame` also finds through `prefix`. It
    // is therefore known twice and must be offered once.
    const auto others = findAllInstalls(environment, kUnhurriedSearch);
    const WinePrefix prefix(tmp / "home/.wine");

    struct Case {
        // An index into the list the window is shown, or nothing when the user declines.
        std::optional<std::size_t> pick;
        std::string gameDirectory;
    };
    const Case cases[] = {{1, native}, {0, wine}, {std::nullopt, "unchanged"}};
    for (const Case& c : cases) {
        test::FakeWindow window;
        window.choices.gameType = gameTypeAt(1);
        window.choices.gameDirectory = "unchanged";
        // Set before the call, because the window is asked for the pick during `searchForGame`.
        window.pickedInstall = c.pick;
        searchForGame(window.choices, window, prefix, others);
        // Asked exactly once, also when the user declines.
        ASSERT_EQ(window.installChoices.size(), 1u);
        EXPECT_EQ(window.installChoices[0],
                  (std::vector<FoundInstall>{{GameType::Ut, wine, "wine"},
                                             {GameType::Ut, native, "native"}}));
        EXPECT_EQ(window.choices.gameDirectory, c.gameDirectory);
        // The Wine folder already ends in "/" and the native one does not;
        // `includeTrailingDelimiter` evens this out, so both give one "/" before "ScreenShots/".
        // Declining leaves the destination as it was.
        EXPECT_EQ(window.choices.destination,
                  c.pick ? includeTrailingDelimiter(c.gameDirectory) + "ScreenShots/" : "");
        EXPECT_TRUE(window.informationShown.empty());
    }

    // One install of the chosen game: taken without a question, as before.
    test::FakeWindow window;
    // The prefix holds no UT2003, so the single install has to come from `others`.
    window.choices.gameType = gameTypeAt(0);
    searchForGame(window.choices, window, prefix, others);
    EXPECT_TRUE(window.installChoices.empty());
    EXPECT_EQ(window.choices.gameDirectory, tmp / "root/usr/local/games/ut2003");
}

}  // namespace
}  // namespace pelliwick
