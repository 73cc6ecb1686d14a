// The start-up sequence over real folders: an executable placed in or outside a game folder, a
// settings file present or not, a Wine prefix with or without registered games, and scripted
// answers to the questions.
#include "startup/startup.h"

#include <gtest/gtest.h>

#include <deque>

#include "base/exceptions.h"
#include "support/fakewindow.h"
#include "support/tempdir.h"
#include "support/wineprefixfixture.h"

namespace pelliwick {
namespace {

using test::FakeWindow;
using test::TempDir;
using test::wineKey;
using test::wineRegistry;

// Which of the two is asked depends on the restored game type: 0 gives the UT2003 text, 1 the
// other.
const char* const kInvalid2003 =
    "Your UT path appears to be invalid.  Would you like to Search forfor UT2003?";
const char* const kInvalidUt =
    "Your UT path appears to be invalid.  Would you like to Search forfor UT";

// A machine: the program in bin/, a Wine prefix with drive C: and a drive D:, and whatever the
// case puts there.
class StartupTest : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so each starts on a freshly laid out machine;
    // cases looped inside one test share it.
    void SetUp() override { test::layOutMachine(tmp); }
    // The settings place stays bin/pelliwick.INI whatever executable is passed, so a test that
    // wants the file beside another executable must change settings.path itself.
    StartupEnvironment environment(const std::string& executable = "bin/pelliwick") const {
        return {tmp / executable,
                {tmp / "bin/pelliwick.INI", "pelliwick Settings"},
                WinePrefix(tmp / "prefix")};
    }
    // Values go into the file as given, so callers write the closing slash of a folder themselves.
    void writeSettings(const std::string& gameDirectory, const std::string& destination, int mode,
                       int type, bool rename = false) const {
        tmp.write("bin/pelliwick.INI", "[pelliwick Settings]\r\nUT Dir=" + gameDirectory +
                                           "\r\nScreen Shot Dir=" + destination +
                                           "\r\nConvertMode=" + std::to_string(mode) +
                                           "\r\nGameType=" + std::to_string(type) +
                                           "\r\nDTRename=" + (rename ? "1" : "0") + "\r\n");
    }
    // Commands go in as registry file text, with backslashes already doubled: the literal
    // "D:\\\\Games" puts D:\\Games in the file, which stands for D:\Games. An empty command leaves
    // its key out altogether.
    void registerGames(const std::string& ut2003Command, const std::string& unrealCommand) const {
        std::string keys;
        if (!ut2003Command.empty()) {
            keys += wineKey(test::kUt2003CommandKey, "@=\"" + ut2003Command + "\"");
        }
        if (!unrealCommand.empty()) {
            keys += wineKey(test::kUnrealCommandKey, "@=\"" + unrealCommand + "\"");
        }
        tmp.write("prefix/system.reg", wineRegistry(keys));
    }
    // Returns the message of the Exception that ended the sequence, or an empty string when it ran
    // through. The choices are changed in place, so after an error they show how far the sequence
    // got.
    std::string run(const std::string& executable = "bin/pelliwick") {
        try {
            runStartup(host.choices, host, environment(executable));
        } catch (const Exception& error) {
            return error.message();
        }
        return {};
    }

    TempDir tmp;
    // Holds the scripted answers, the questions asked and the choices together, so assigning a new
    // FakeWindow clears all three between cases.
    FakeWindow host;
};

TEST_F(StartupTest, ExecutableInsideAGameFolderWinsAndLocksIt) {
    // Case A: a settings file naming another game; the detected folder wins, the destination
    // stays as restored.
    tmp.write("games/UT/System/UnrealTournament.exe", "MZ");
    tmp.write("games/UT/pelliwick", "");
    tmp.folder("shots");
    tmp.write("games/UT/pelliwick.INI", "[pelliwick Settings]\r\nUT Dir=" + tmp / "elsewhere/" +
                                            "\r\nScreen Shot Dir=" + tmp / "shots/" +
                                            "\r\nConvertMode=1\r\nGameType=0\r\n");
    StartupEnvironment env = environment("games/UT/pelliwick");
    // Without this the sequence would look for bin/pelliwick.INI and restore neither the
    // destination nor mode 1.
    env.settings.path = tmp / "games/UT/pelliwick.INI";
    runStartup(host.choices, host, env);
    EXPECT_TRUE(host.questions.empty());
    EXPECT_EQ(host.choices.gameDirectory, tmp / "games/UT/");
    EXPECT_EQ(indexOf(host.choices.gameType), 1);
    EXPECT_FALSE(host.isGameChoiceEnabled());
    EXPECT_FALSE(host.isSearchButtonVisible());
    EXPECT_EQ(host.choices.destination, tmp / "shots/");
    EXPECT_EQ(indexOf(host.choices.mode), 1);
}

TEST_F(StartupTest, FirstStartInsideTheSystemFolderAsksNothing) {
    tmp.write("games/UT2003/System/UT2003.exe", "MZ");
    // The program file itself is not created: its path is enough, and the game folder is the
    // parent of System. With no settings file written, mode 0 and rename off are the starting
    // values.
    runStartup(host.choices, host, environment("games/UT2003/System/pelliwick"));
    EXPECT_TRUE(host.questions.empty());
    EXPECT_EQ(host.choices.gameDirectory, tmp / "games/UT2003/");
    EXPECT_EQ(host.choices.destination, tmp / "games/UT2003/ScreenShots/");
    EXPECT_EQ(indexOf(host.choices.gameType), 0);
    EXPECT_EQ(indexOf(host.choices.mode), 0);
    EXPECT_FALSE(host.choices.rename);
}

// Installed elsewhere and started through a link in the game's System folder, from inside it:
// the game is found by the path the program was started by.
TEST_F(StartupTest, StartedThroughALinkInTheSystemFolderAsksNothing) {
    tmp.write("bin/pelliwick");
    tmp.write("games/UT2003/System/UT2003.exe", "MZ");
    std::filesystem::create_symlink(tmp / "bin/pelliwick", tmp / "games/UT2003/System/pelliwick");
    // The current folder belongs to the whole process, so it is changed just long enough to
    // resolve "./pelliwick" and put back before the checks.
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(tmp / "games/UT2003/System");
    const std::string startedBy = processStartupEnvironment("./pelliwick").startedByPath;
    std::filesystem::current_path(before);

    // The executable path still points at bin, outside the game, so the game can be found through
    // startedByPath alone.
    StartupEnvironment env = environment();
    env.startedByPath = startedBy;
    runStartup(host.choices, host, env);
    EXPECT_TRUE(host.questions.empty());
    // current_path gives a path with links resolved, so the expected folder must be resolved too,
    // or the test would fail where the temporary folder lies behind a link.
    const std::string game = std::filesystem::canonical(tmp / "games/UT2003").string() + "/";
    EXPECT_EQ(host.choices.gameDirectory, game);
    EXPECT_EQ(host.choices.destination, game + "ScreenShots/");
    EXPECT_EQ(indexOf(host.choices.gameType), 0);
    EXPECT_FALSE(host.isGameChoiceEnabled());
}

TEST(ProcessStartupEnvironmentTest, StartedByPathIsTakenAgainstTheCurrentFolder) {
    TempDir tmp;
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(tmp.path());
    // Read back rather than taken from tmp, since the system may report the folder under its
    // resolved name.
    const std::string here = std::filesystem::current_path().string();
    struct Case {
        std::string argv0;
        std::string startedBy;
    };
    // Single dots and doubled slashes are dropped but nothing more:
    // games//UT2003/./System/pelliwick becomes games/UT2003/System/pelliwick below the current
    // folder. A name without a slash gives an empty path.
    const Case cases[] = {
        {"./pelliwick", here + "/pelliwick"},
        {"games//UT2003/./System/pelliwick", here + "/games/UT2003/System/pelliwick"},
        {"../System/pelliwick", here + "/../System/pelliwick"},  // ".." may cross a link
        {"/opt/./pelliwick/bin/pelliwick", "/opt/pelliwick/bin/pelliwick"},
        {"pelliwick", ""},  // found through PATH: no folder known
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(processStartupEnvironment(c.argv0).startedByPath, c.startedBy) << c.argv0;
    }
    // The loop uses EXPECT and not ASSERT, so a failed case still reaches this line; otherwise
    // later tests would run in this test's folder.
    std::filesystem::current_path(before);
}

// The settings file names games/restored, mode 2 and the case's game type; whether the game's
// executable is there decides if a question comes. No keeps the restored values. Yes, or closing
// the question, starts the search that offers the registered UT2003.
TEST_F(StartupTest, RestoredFolderCases) {
    struct Case {
        const char* name;
        bool gameExecutablePresent;
        int restoredType;
        std::deque<Answer> answers;
        std::vector<std::string> questions;  // "%found" stands for the folder-found question
        std::string gameDirectory;           // relative to the temporary folder
        int type;
        int mode;
    };
    // Once unescaped this is D:\Games\UT2003\System\UT2003.exe %1: D: maps to disk-d, and the game
    // folder is what remains without System, the file name and the argument.
    const std::string registered2003 = "D:\\\\Games\\\\UT2003\\\\System\\\\UT2003.exe %1";
    // A rejected offer still leaves its folder behind: the last case ends in disk-d/Games/UT2003/
    // but with type 1 and mode 0, where the accepted one keeps type 0 and the restored mode 2.
    const std::vector<Case> cases = {
        {"B: the executable is there", true, 0, {}, {}, "games/restored/", 0, 2},
        {"C: missing, answer No", false, 0, {Answer::No}, {kInvalid2003}, "games/restored/", 0, 2},
        {"C: missing, game type 1, answer No",
         false,
         1,
         {Answer::No},
         {kInvalidUt},
         "games/restored/",
         1,
         2},
        {"D: search accepted",
         false,
         0,
         {Answer::Yes, Answer::Yes},
         {kInvalid2003, "%found"},
         "disk-d/Games/UT2003/",
         0,
         2},
        {"D: question closed, search accepted",
         false,
         0,
         {Answer::None, Answer::Yes},
         {kInvalid2003, "%found"},
         "disk-d/Games/UT2003/",
         0,
         2},
        {"D: search rejected",
         false,
         0,
         {Answer::Yes, Answer::No},
         {kInvalid2003, "%found"},
         "disk-d/Games/UT2003/",
         1,
         0},
    };
    // The cases share one machine, so each lays out its files again and removes what an earlier
    // one left.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tmp.write("disk-d/Games/UT2003/System/UT2003.exe", "MZ");
        registerGames(registered2003, "");
        tmp.folder("games/restored");
        if (c.gameExecutablePresent) {
            // SYSTEM/ut2003.exe differs in case from the usual System/UT2003.exe, so case B passes
            // only if the lookup ignores case as Windows does.
            tmp.write(c.restoredType == 0 ? "games/restored/SYSTEM/ut2003.exe"
                                          : "games/restored/System/UnrealTournament.exe",
                      "MZ");
        } else {
            std::filesystem::remove_all(tmp / "games/restored/SYSTEM");
        }
        tmp.folder("shots");
        writeSettings(tmp / "games/restored/", tmp / "shots/", 2, c.restoredType);
        host = FakeWindow();
        host.answers = c.answers;
        ASSERT_EQ(run(), "");

        std::vector<std::string> expected = c.questions;
        for (std::string& question : expected) {
            if (question == "%found") {
                question =
                    folderFoundQuestion("Unreal Tournament 2003", tmp / "disk-d/Games/UT2003/");
            }
        }
        EXPECT_EQ(host.questions, expected);
        EXPECT_EQ(host.choices.gameDirectory, tmp / c.gameDirectory);
        EXPECT_EQ(indexOf(host.choices.gameType), c.type);
        EXPECT_EQ(indexOf(host.choices.mode), c.mode);
        EXPECT_EQ(host.choices.destination,
                  tmp / "shots/");  // kept, even when derived from another game
        EXPECT_TRUE(host.isGameChoiceEnabled());
        EXPECT_TRUE(host.isSearchButtonVisible());
        EXPECT_EQ(host.searchCaption(), c.type == 0 ? "Search For UT2003" : "Search For UT");
    }
}

TEST_F(StartupTest, FirstStartOffersEachGameFoundInTurn) {
    struct Case {
        const char* name;
        bool ut2003Registered;
        bool unrealInDefaultFolder;
        std::deque<Answer> answers;
        int questionsAsked;
        std::string gameDirectory;
        int type;
    };
    // An accepted offer ends the search after that question. When both are rejected the last
    // folder offered stays with type 1, and when nothing is found the folder is / and the
    // destination /ScreenShots/.
    const std::vector<Case> cases = {
        {"only the default folder of UT, accepted",
         false,
         true,
         {Answer::Yes},
         1,
         "prefix/drive_c/UnrealTournament/",
         1},
        {"both found, first accepted", true, true, {Answer::Yes}, 1, "disk-d/Games/UT2003/", 0},
        {"both found, both rejected",
         true,
         true,
         {Answer::No, Answer::No},
         2,
         "prefix/drive_c/UnrealTournament/",
         1},
        {"nothing found", false, false, {}, 0, "/", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undo the previous case: its UT2003 or default folder would otherwise be offered again,
        // and the last case needs a machine without either.
        std::filesystem::remove_all(tmp / "prefix/drive_c/UnrealTournament");
        std::filesystem::remove_all(tmp / "disk-d/Games");
        std::filesystem::remove(tmp / "prefix/system.reg");
        if (c.ut2003Registered) {
            tmp.write("disk-d/Games/UT2003/System/UT2003.exe", "MZ");
            registerGames("D:\\\\Games\\\\UT2003\\\\System\\\\UT2003.exe %1", "");
        }
        if (c.unrealInDefaultFolder) {
            tmp.write("prefix/drive_c/UnrealTournament/System/UnrealTournament.exe", "MZ");
        }
        host = FakeWindow();
        host.answers = c.answers;
        ASSERT_EQ(run(), "");

        // ASSERT, because questions[0] is read below and must exist.
        ASSERT_EQ(host.questions.size(), static_cast<std::size_t>(c.questionsAsked));
        if (c.unrealInDefaultFolder && !c.ut2003Registered) {
            // The default folder is offered as found, without a closing delimiter.
            EXPECT_EQ(
                host.questions[0],
                folderFoundQuestion("Unreal Tournament", tmp / "prefix/drive_c/UnrealTournament"));
        }
        const std::string game = c.gameDirectory == "/" ? "/" : tmp / c.gameDirectory;
        EXPECT_EQ(host.choices.gameDirectory, game);
        EXPECT_EQ(host.choices.destination, game + "ScreenShots/");
        EXPECT_EQ(indexOf(host.choices.gameType), c.type);
        EXPECT_EQ(indexOf(host.choices.mode), 0);
        EXPECT_TRUE(host.isSearchButtonVisible());
    }
}

// A registered game at a network path once gave the question "Found Unreal Tournament 2003 in ."
TEST_F(StartupTest, RegistryValueWithNoPlaceOnTheHostIsNotOffered) {
    // In the file this reads \\\\server\\share, the escaped form of \\server\share, which has no
    // drive letter to map to a host folder.
    registerGames("\\\\\\\\server\\\\share\\\\UT2003\\\\System\\\\UT2003.exe %1", "");
    ASSERT_EQ(run(), "");
    EXPECT_TRUE(host.questions.empty());

    // The unusable registry value is still in place, yet the default folder on drive C: is now
    // offered.
    tmp.write("prefix/drive_c/UT2003/System/UT2003.exe", "MZ");
    host = FakeWindow();
    host.answers = {Answer::Yes};
    ASSERT_EQ(run(), "");
    EXPECT_EQ(host.questions, std::vector<std::string>{folderFoundQuestion(
                                  "Unreal Tournament 2003", tmp / "prefix/drive_c/UT2003")});
    EXPECT_EQ(host.choices.gameDirectory, tmp / "prefix/drive_c/UT2003/");
    EXPECT_EQ(indexOf(host.choices.gameType), 0);
}

// The other tests build their expected questions with folderFoundQuestion itself, so a change of
// wording would go unnoticed without this literal text.
TEST_F(StartupTest, FolderFoundQuestionReadsAsTheUserSeesIt) {
    EXPECT_EQ(folderFoundQuestion("Unreal Tournament 2003", "/g/UT2003/"),
              "Found Unreal Tournament 2003 in /g/UT2003/.  Choose \"Yes\" to use this directory,  "
              "or \"No\" to keep looking?");
}

TEST_F(StartupTest, ErrorEndsTheSequenceWhereItStands) {
    // A registry value of the wrong type: the offers stop at the error, steps after them are
    // skipped (no trailing delimiter added, no destination filled in).
    tmp.write("prefix/system.reg",
              wineRegistry(wineKey(test::kUt2003CommandKey, "@=dword:00000001")));
    // The quoted name is empty because @ is the key's unnamed default value.
    EXPECT_EQ(run(), "Invalid data type for ''");
    EXPECT_EQ(host.choices.gameDirectory, "");
    EXPECT_EQ(host.choices.destination, "");
    EXPECT_EQ(indexOf(host.choices.gameType), 0);

    // An empty destination in the settings file and the answer Yes.
    std::filesystem::remove(tmp / "prefix/system.reg");
    writeSettings(tmp / "games/restored/", "", 2, 1, true);
    host = FakeWindow();
    host.answers = {Answer::Yes};
    EXPECT_EQ(run(), "Unable to create directory");
    EXPECT_EQ(host.choices.gameDirectory, tmp / "games/restored/");
    EXPECT_EQ(indexOf(host.choices.mode), 0);
    EXPECT_FALSE(host.choices.rename);
}

}  // namespace
}  // namespace pelliwick
