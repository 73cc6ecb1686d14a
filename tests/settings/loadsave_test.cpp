#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/exceptions.h"
#include "settings/settings.h"
#include "settings/settingsfile.h"
#include "support/environment.h"
#include "support/fakewindow.h"
#include "support/files.h"
#include "support/tempdir.h"

namespace pelliwick {
namespace {

using test::FakeWindow;
using test::readFile;
using test::TempDir;
using test::writeFile;

const std::string kQuestion =
    "Screen Capture Destination Directory Does not exist.  Would you like to create it?";

// The first lines of a file the window saved, its folders `folder`, in mode `mode`.
std::string sectionStart(const TempDir& folder, int mode) {
    return "[Pelliwick Settings]\r\nUT Dir=" + folder.path() +
           "\r\nScreen Shot Dir=" + folder.path() + "\r\nConvertMode=" + std::to_string(mode) +
           "\r\nGameType=0\r\n";
}

// GoogleTest builds a new fixture object for each test, so every test here starts with its own
// empty folder and no settings file.
class LoadSaveTest : public ::testing::Test {
protected:
    // Must stay ahead of place and defaultGame, which are built from it in declaration order.
    TempDir folder;
    // The executable lives in the temporary folder; so does the game's default folder.
    SettingsPlace place = settingsPlaceFor(folder / "Pelliwick.exe");
    // The fixture does not create this folder, so a load that falls back to it also finds its
    // ScreenShots folder missing and asks the question.
    std::string defaultGame = folder / "drive_c/UT2003/";

    // A settings file holding the given lines in the program's section, with a destination that
    // exists so that no question is asked unless a test wants one.
    void writeSettings(const std::string& lines) {
        // Can be called repeatedly in a loop: create_directories accepts a folder that exists, and
        // writeFile replaces the old settings.
        std::filesystem::create_directories(folder / "shots");
        writeFile(place.path, "[Pelliwick Settings]\r\nScreen Shot Dir=" + folder.path() +
                                  "shots/\r\n" + lines);
    }
};

// Fixes the whole layout of a new file: the section, the five keys in this order, CRLF after each
// line, selections as indexes and a checked rename as 1.
TEST_F(LoadSaveTest, SaveInAnEmptyFolderWritesTheWholeFile) {
    FakeWindow host;
    host.choices.gameDirectory = "/home/ann/.wine/drive_c/UT2003/";
    host.choices.destination = "/home/ann/.wine/drive_c/UT2003/ScreenShots/";
    host.choices.mode = conversionModeAt(1);
    host.choices.gameType = gameTypeAt(0);
    host.choices.rename = true;
    saveSettings(host.choices, place);
    EXPECT_EQ(place.path, folder / "Pelliwick.INI");
    EXPECT_EQ(readFile(place.path),
              "[Pelliwick Settings]\r\n"
              "UT Dir=/home/ann/.wine/drive_c/UT2003/\r\n"
              "Screen Shot Dir=/home/ann/.wine/drive_c/UT2003/ScreenShots/\r\n"
              "ConvertMode=1\r\n"
              "GameType=0\r\n"
              "DTRename=1\r\n");
}

// Section and key names match ignoring case, and only within the program's section, so the UT Dir
// under [Other] stays. A matched line is rewritten where it stands, in the program's spelling and
// without spaces around the equals sign, but keeps its old line end: "GameType = 1" becomes
// "GameType=0", still with a bare line feed. Missing keys go after the section's last filled line,
// before the blank one, with CRLF.
TEST_F(LoadSaveTest, SaveUpdatesAnExistingFileInPlace) {
    writeFile(place.path,
              "; kept\r\n"
              "[Other]\r\n"
              "UT Dir=other program\r\n"
              "\r\n"
              "[pelliwick settings]\n"
              "GameType = 1\n"
              "Unknown=kept too\n"
              "ut dir=/old/\n"
              "\n"
              "[Last]\r\n"
              "X=1");
    FakeWindow host;
    host.choices.gameDirectory =
        "/new/";  // no trailing delimiter is added to what the window holds
    host.choices.destination = "/new/shots";
    host.choices.mode = conversionModeAt(-1);
    host.choices.gameType = gameTypeAt(0);
    saveSettings(host.choices, place);
    EXPECT_EQ(readFile(place.path),
              "; kept\r\n"
              "[Other]\r\n"
              "UT Dir=other program\r\n"
              "\r\n"
              "[pelliwick settings]\n"
              "GameType=0\n"
              "Unknown=kept too\n"
              "UT Dir=/new/\n"
              "Screen Shot Dir=/new/shots\r\n"
              "ConvertMode=-1\r\n"
              "DTRename=0\r\n"
              "\n"
              "[Last]\r\n"
              "X=1");
}

TEST_F(LoadSaveTest, EveryChoiceComesBackAfterASave) {
    // The destination must exist, or loading would ask about it and the check for no questions
    // would fail. The game folder is not created and raises no question.
    std::filesystem::create_directories(folder / "dest");
    for (const int mode : {-1, 0, 2}) {
        FakeWindow saved;
        saved.choices.gameDirectory = folder / "game dir/";
        saved.choices.destination = folder / "dest/";
        saved.choices.mode = conversionModeAt(mode);
        saved.choices.gameType = gameTypeAt(1);
        saved.choices.rename = true;
        saveSettings(saved.choices, place);

        FakeWindow loaded;
        loadSettings(loaded.choices, loaded, place, defaultGame);
        EXPECT_EQ(loaded.choices.gameDirectory, saved.choices.gameDirectory);
        EXPECT_EQ(loaded.choices.destination, saved.choices.destination);
        EXPECT_EQ(indexOf(loaded.choices.mode), mode);
        EXPECT_EQ(indexOf(loaded.choices.gameType), 1);
        EXPECT_TRUE(loaded.choices.rename);
        EXPECT_TRUE(loaded.questions.empty());

        const auto choices = readSavedChoices(place, defaultGame);
        ASSERT_TRUE(choices.has_value());
        EXPECT_EQ(choices->gameDirectory, saved.choices.gameDirectory);
        EXPECT_EQ(choices->destination, saved.choices.destination);
        EXPECT_EQ(indexOf(choices->mode), mode);
        EXPECT_EQ(choices->gameType, GameType::Ut);
        EXPECT_TRUE(choices->rename);
    }
}

TEST_F(LoadSaveTest, WithoutAFileNothingIsReadChangedOrAsked) {
    std::filesystem::create_directory(folder / "Other.INI");  // a folder is no settings file
    for (const std::string& path : {place.path, folder / "Other.INI"}) {
        FakeWindow host;
        loadSettings(host.choices, host, {path, place.section}, defaultGame);
        // Equal to fresh Choices: without a file even the default folders are not filled in,
        // unlike with a file that merely lacks the section.
        EXPECT_EQ(host.choices, Choices{}) << path;
        EXPECT_TRUE(host.questions.empty()) << path;
        EXPECT_FALSE(readSavedChoices({path, place.section}, defaultGame).has_value()) << path;
    }
}

TEST_F(LoadSaveTest, MissingSectionGivesEveryDefaultAndStillAsksForTheDestination) {
    writeFile(place.path, "[Other]\r\nUT Dir=/elsewhere/\r\n");
    FakeWindow host;
    // Set away from the defaults so that the checks below show the load overwriting them, not
    // leaving them alone.
    host.choices.mode = conversionModeAt(2);
    host.choices.gameType = gameTypeAt(1);
    host.choices.rename = true;
    loadSettings(host.choices, host, place, defaultGame);
    EXPECT_EQ(host.choices.gameDirectory, defaultGame);
    EXPECT_EQ(host.choices.destination, defaultGame + "ScreenShots/");
    EXPECT_EQ(host.questions, std::vector<std::string>{kQuestion});
    EXPECT_FALSE(std::filesystem::exists(defaultGame));
    EXPECT_EQ(indexOf(host.choices.mode), 0);
    EXPECT_EQ(indexOf(host.choices.gameType), 0);
    EXPECT_FALSE(host.choices.rename);

    const auto choices = readSavedChoices(place, defaultGame);
    ASSERT_TRUE(choices.has_value());
    EXPECT_EQ(choices->destination, defaultGame + "ScreenShots/");
    EXPECT_EQ(choices->mode, ConversionMode::Here);
    EXPECT_FALSE(std::filesystem::exists(defaultGame)) << "reading without a window made folders";
}

TEST_F(LoadSaveTest, GameDirectoryWithoutClosingDelimiterIsJoinedAsItStands) {
    writeFile(place.path, "[Pelliwick Settings]\r\nUT Dir=/games/UT2003\r\n");
    FakeWindow host;
    loadSettings(host.choices, host, place, defaultGame);
    EXPECT_EQ(host.choices.gameDirectory, "/games/UT2003");
    // No Screen Shot Dir is stored, so the default is made by plain joining: /games/UT2003 and
    // ScreenShots/ run together with no slash put in between.
    EXPECT_EQ(host.choices.destination, "/games/UT2003ScreenShots/");
    EXPECT_EQ(host.questions.size(), 1u);
}

TEST_F(LoadSaveTest, LongValueIsReadBackAs2047Characters) {
    // One slash and 2999 letters make 3000 characters; the load keeps the first 2047 and drops the
    // rest without an error.
    const std::string longText = "/" + std::string(2999, 'd');
    writeSettings("UT Dir=" + longText + "\r\n");
    FakeWindow host;
    loadSettings(host.choices, host, place, defaultGame);
    EXPECT_EQ(host.choices.gameDirectory, longText.substr(0, 2047));
}

TEST_F(LoadSaveTest, ConversionModeValues) {
    // The number is read first and then clamped to the range -1 to 2: 7 becomes 2 and -4 becomes
    // -1. Both 0x and $ mark hexadecimal. Text that is no whole number, or no text at all, gives
    // 0. $FFFFFFFF is taken as a signed 32-bit value, hence -1; as a large positive number it
    // would have been clamped to 2.
    const struct {
        std::string stored;
        int mode;
    } cases[] = {
        {"7", 2},   {"-4", -1}, {"2", 2}, {"0x2", 2},        {"$2", 2},
        {"abc", 0}, {"1.5", 0}, {"", 0},  {"$FFFFFFFF", -1},
    };
    for (const auto& c : cases) {
        writeSettings("ConvertMode=" + c.stored + "\r\n");
        FakeWindow host;
        loadSettings(host.choices, host, place, defaultGame);
        EXPECT_EQ(indexOf(host.choices.mode), c.mode) << '"' << c.stored << '"';
        EXPECT_EQ(indexOf(readSavedChoices(place, defaultGame)->mode), c.mode) << c.stored;
    }
}

TEST_F(LoadSaveTest, RenameValues) {
    // Nonzero integers check the box, -1 included; a word, an empty value and a missing key leave
    // it off.
    const struct {
        std::string line;
        bool checked;
    } cases[] = {
        {"DTRename=2\r\n", true},
        {"DTRename=-1\r\n", true},
        {"DTRename=1\r\n", true},
        {"DTRename=true\r\n", false},
        {"DTRename=\r\n", false},
        {"DTRename=0\r\n", false},
        {"", false},
    };
    for (const auto& c : cases) {
        writeSettings(c.line);
        FakeWindow host;
        // Starts as the opposite of the expected value, so a load that left the choice untouched
        // would fail in every row.
        host.choices.rename = !c.checked;
        loadSettings(host.choices, host, place, defaultGame);
        EXPECT_EQ(host.choices.rename, c.checked) << c.line;
    }
}

// A stored selection is clamped to the items there are; a negative one leaves none selected.
TEST_F(LoadSaveTest, SelectionsAreClampedToTheirItems) {
    // Each key is clamped to its own list: modes run from 0 to 2, game types from 0 to 1. So
    // GameType=5 becomes 1, which is Ut, ConvertMode=9 becomes 2, which is Move, and GameType=-3
    // becomes -1, no selection. A key left out gives item 0, Here or Ut2003.
    const struct {
        std::string lines;
        ConversionMode mode;
        GameType type;
    } cases[] = {
        {"GameType=1\r\n", ConversionMode::Here, GameType::Ut},
        {"GameType=0\r\n", ConversionMode::Here, GameType::Ut2003},
        {"GameType=-3\r\nConvertMode=-1\r\n", ConversionMode::NoneSelected, GameType::NoneSelected},
        {"ConvertMode=1\r\nGameType=5\r\n", ConversionMode::ToDestination, GameType::Ut},
        {"ConvertMode=9\r\n", ConversionMode::Move, GameType::Ut2003},
    };
    for (const auto& c : cases) {
        writeSettings(c.lines);
        FakeWindow host;
        loadSettings(host.choices, host, place, defaultGame);
        EXPECT_EQ(host.choices.mode, c.mode) << c.lines;
        EXPECT_EQ(host.choices.gameType, c.type) << c.lines;
    }
}

TEST_F(LoadSaveTest, DestinationQuestionCreatesEveryMissingLevelOnlyOnYes) {
    for (const bool yes : {true, false}) {
        // A new root for each answer, so folders made in the Yes round cannot be there in the No
        // round.
        TempDir root;
        const std::string destination = root / "a/b/c/";
        writeFile(place.path, "[Pelliwick Settings]\r\nScreen Shot Dir=" + destination +
                                  "\r\nDTRename=1\r\nGameType=1\r\n");
        FakeWindow host;
        host.defaultAnswer = yes ? Answer::Yes : Answer::No;
        loadSettings(host.choices, host, place, defaultGame);
        EXPECT_EQ(host.questions, std::vector<std::string>{kQuestion});
        EXPECT_EQ(std::filesystem::is_directory(root / "a/b/c"), yes);
        EXPECT_EQ(std::filesystem::exists(root / "a"), yes);
        EXPECT_TRUE(host.choices.rename) << "later steps skipped";
        EXPECT_EQ(indexOf(host.choices.gameType), 1);
    }
}

// Folders the file holds as "~/…" are the home's, and so is the destination made for them: no
// folder named "~" comes in the working folder.
TEST_F(LoadSaveTest, ALeadingTildeIsTheHome) {
    TempDir home;
    TempDir working;
    test::ScopedEnvironment environment;
    environment.set("HOME", home.path());
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(working.path());
    writeFile(place.path,
              "[Pelliwick Settings]\r\nUT Dir=~/games/UT/\r\nScreen Shot Dir=~/shots/new\r\n");
    FakeWindow host;
    host.defaultAnswer = Answer::Yes;
    loadSettings(host.choices, host, place, defaultGame);
    EXPECT_EQ(host.choices.gameDirectory, home / "games/UT/");
    EXPECT_EQ(host.choices.destination, home / "shots/new");
    EXPECT_TRUE(std::filesystem::is_directory(home / "shots/new"));
    createDestinationFolder("~/typed");
    EXPECT_TRUE(std::filesystem::is_directory(home / "typed"));
    EXPECT_TRUE(std::filesystem::is_empty(working.path()));
    std::filesystem::current_path(before);
}

TEST_F(LoadSaveTest, EmptyDestinationWithYesEndsLoadingWithAnError) {
    // A key with an empty value is not a missing key: the destination stays empty and does not
    // fall back to the default. It still raises the question, and Yes then fails because there is
    // no path to create.
    writeFile(place.path,
              "[Pelliwick Settings]\r\nScreen Shot Dir=\r\nDTRename=1\r\nConvertMode=2\r\n"
              "GameType=1\r\n");
    FakeWindow host;
    host.defaultAnswer = Answer::Yes;
    try {
        loadSettings(host.choices, host, place, defaultGame);
        ADD_FAILURE() << "no error";
    } catch (const EInOutError& error) {
        EXPECT_EQ(error.message(), "Unable to create directory");
    }
    // The folders were restored before the question; what comes after it was not.
    EXPECT_EQ(host.choices.gameDirectory, defaultGame);
    EXPECT_EQ(host.choices.destination, "");
    EXPECT_FALSE(host.choices.rename);
    // The file holds 2 for the mode and 1 for the game type, so 0 shows that neither was reached.
    EXPECT_EQ(indexOf(host.choices.mode), 0);
    EXPECT_EQ(indexOf(host.choices.gameType), 0);

    // The same file without a Yes loads to its end: no folder is created, so nothing fails.
    FakeWindow declined;
    loadSettings(declined.choices, declined, place, defaultGame);
    EXPECT_TRUE(declined.choices.rename);
    EXPECT_EQ(indexOf(declined.choices.mode), 2);
}

TEST_F(LoadSaveTest, UnwritableFileNamesItsPathAndKeepsItsContent) {
    const std::string content = "[Pelliwick Settings]\r\nUT Dir=/old/\r\n";
    writeFile(place.path, content);
    ::chmod(place.path.c_str(), 0444);
    FakeWindow host;
    host.choices.gameDirectory = "/new/";
    try {
        // The save must fail before it empties or rewrites any of the file. The read-only file
        // does not hinder the cleanup: deleting needs write access to the folder, not to the file.
        saveSettings(host.choices, place);
        ADD_FAILURE() << "no error";
    } catch (const EIniFileException& error) {
        EXPECT_EQ(error.message(), "Unable to write to " + place.path);
    }
    EXPECT_EQ(readFile(place.path), content);
}

TEST_F(LoadSaveTest, SaveCreatesTheUserSettingsFolder) {
    // Neither config nor the folder inside it exists yet, so the save has to create both levels
    // first. The section name comes from the place, and an empty game directory is still written
    // as a key without a value.
    const SettingsPlace user{folder / "config/pelliwick/pelliwick.INI", "pelliwick Settings"};
    FakeWindow host;
    saveSettings(host.choices, user);
    EXPECT_TRUE(readFile(user.path).starts_with("[pelliwick Settings]\r\nUT Dir=\r\n"));
}

}  // namespace
}  // namespace pelliwick

namespace pelliwick::test {
namespace {

// Converting new screenshots as they come: off in a file from before the choice existed, written
// only once it was ever on, and the five original keys untouched either way.
TEST(AutoConvertSetting, ReadsOffWhenMissingAndIsWrittenOnlyOnceUsed) {
    // Once the key is in the file it stays: switching off turns AutoConvert=1 into AutoConvert=0
    // and does not remove the line. Off is left unwritten only where the file had no such key.
    const struct {
        const char* stored;  // the line in the file before, if any
        bool checked;        // the choice when saving
        bool readBack;
        const char* lineAfter;  // the line in the file after the save, or "" for none
    } cases[] = {
        {"", false, false, ""},
        {"", true, true, "AutoConvert=1\r\n"},
        {"AutoConvert=1\r\n", false, false, "AutoConvert=0\r\n"},
        {"AutoConvert=0\r\n", true, true, "AutoConvert=1\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("stored '") + c.stored + "', checked " +
                     (c.checked ? "on" : "off"));
        TempDir folder;
        const SettingsPlace place = settingsPlaceFor(folder / "Pelliwick.exe");
        const std::string before = std::string("[Pelliwick Settings]\r\nUT Dir=") + folder.path() +
                                   "\r\nDTRename=1\r\n" + c.stored;
        writeFile(place.path, before);
        FakeWindow loaded;
        loadSettings(loaded.choices, loaded, place, folder.path());
        EXPECT_EQ(loaded.choices.autoConvert, std::string(c.stored) == "AutoConvert=1\r\n");

        loaded.choices.autoConvert = c.checked;
        saveSettings(loaded.choices, place);
        const std::string after = readFile(place.path);
        EXPECT_NE(after.find("DTRename=1\r\n"), std::string::npos);
        EXPECT_EQ(after.find("AutoConvert=") != std::string::npos, *c.lineAfter != '\0');
        if (*c.lineAfter != '\0') {
            EXPECT_NE(after.find(c.lineAfter), std::string::npos) << after;
        }
        FakeWindow again;
        loadSettings(again.choices, again, place, folder.path());
        EXPECT_EQ(again.choices.autoConvert, c.readBack);
        EXPECT_EQ(readSavedChoices(place, folder.path())->autoConvert, c.readBack);
    }
}

// The output format, its quality and the time in the picture: each key stands only while its
// choice is not the default, and a word or number this program does not take reads as the default.
TEST(OutputSettings, KeptOnlyWhenNotTheDefaultAndReadBackOrDefaulted) {
    const struct {
        const char* stored;   // the lines in the file before
        OutputFormat format;  // read from them
        std::optional<int> quality;
        bool timeInPicture;
        // The output choices then saved (the rest as read), and what follows the five after it.
        OutputFormat savedFormat;
        std::optional<int> savedQuality;
        bool savedTime;
        const char* linesAfter;
    } cases[] = {
        {"Format=webp\r\nQuality=75\r\nTimeInPicture=1\r\n", OutputFormat::Webp, 75, true,
         OutputFormat::Avif, 60, false, "DTRename=1\r\nFormat=avif\r\nQuality=60\r\n"},
        {"FORMAT=JXL\r\n",
         OutputFormat::Jxl,
         {},
         false,
         OutputFormat::Jxl,
         91,
         true,
         "DTRename=1\r\nFormat=jxl\r\nTimeInPicture=1\r\n"},
        // Back to the defaults: the keys go, the file is as it was before them.
        {"Format=png\r\nQuality=50\r\nTimeInPicture=1\r\n",
         OutputFormat::Png,
         {},
         true,
         OutputFormat::Jpeg,
         90,
         false,
         "DTRename=1\r\n"},
        {"Format=gif\r\nQuality=101\r\nTimeInPicture=yes\r\n",
         OutputFormat::Jpeg,
         {},
         false,
         OutputFormat::Png,
         40,
         false,
         "DTRename=1\r\nFormat=png\r\n"},
        {"Format=jpeg\r\nQuality=0\r\n",
         OutputFormat::Jpeg,
         {},
         false,
         OutputFormat::Jpeg,
         1,
         false,
         "DTRename=1\r\nQuality=1\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        TempDir folder;
        const SettingsPlace place = settingsPlaceFor(folder / "Pelliwick.exe");
        const std::string start = sectionStart(folder, 0);
        writeFile(place.path, start + "DTRename=1\r\n" + c.stored);
        FakeWindow loaded;
        loadSettings(loaded.choices, loaded, place, folder.path());
        EXPECT_EQ(loaded.choices.format, c.format);
        EXPECT_EQ(loaded.choices.quality, c.quality);
        EXPECT_EQ(loaded.choices.timeInPicture, c.timeInPicture);
        EXPECT_EQ(readSavedChoices(place, folder.path())->format, c.format);

        loaded.choices.format = c.savedFormat;
        loaded.choices.quality = c.savedQuality;
        loaded.choices.timeInPicture = c.savedTime;
        saveSettings(loaded.choices, place);
        EXPECT_EQ(readFile(place.path), start + c.linesAfter);
        const std::optional<Choices> again = readSavedChoices(place, folder.path());
        EXPECT_EQ(again->format, c.savedFormat);
        EXPECT_EQ(again->timeInPicture, c.savedTime);
    }
}

// A file a program without the output choices wrote, hand-made lines and all, is saved back byte
// for byte when nothing was changed.
TEST(OutputSettings, AnOlderFileIsSavedBackByteForByte) {
    TempDir folder;
    const SettingsPlace place = settingsPlaceFor(folder / "Pelliwick.exe");
    const std::string older =
        "; mine\n[Pelliwick Settings]\nUT Dir=" + folder.path() +
        "\nScreen Shot Dir=" + folder.path() +
        "\nConvertMode=2\nGameType=1\nDTRename=1\nAutoConvert=0\n\n[Else]\nA=1";
    writeFile(place.path, older);
    FakeWindow loaded;
    loadSettings(loaded.choices, loaded, place, folder.path());
    EXPECT_EQ(loaded.choices.format, OutputFormat::Jpeg);
    EXPECT_FALSE(loaded.choices.quality.has_value());
    EXPECT_FALSE(loaded.choices.timeInPicture);
    EXPECT_EQ(loaded.choices.nameTemplate, "");
    EXPECT_FALSE(loaded.choices.keepOriginal);
    saveSettings(loaded.choices, place);
    EXPECT_EQ(readFile(place.path), older);
}

// The name template and the originals kept: Template= and KeepOriginal=1 stand only while set and
// go again once cleared, each read back as saved, whichever way the file is read (the window's
// load, the command line's readSavedChoices); what follows the five keys is all that changes.
TEST(NamingSettings, TemplateAndKeptOriginalsStandOnlyWhileSet) {
    const struct {
        const char* stored;        // the lines in the file before, after the five keys
        std::string nameTemplate;  // read from them
        bool keepOriginal;
        std::string savedTemplate;  // then saved (the rest as read), and the lines after
        bool savedKeep;
        const char* linesAfter;
    } cases[] = {
        {"Template={game}/%Y/%m/%Y-%m-%d_%H%M%S\r\nKeepOriginal=1\r\n",
         "{game}/%Y/%m/%Y-%m-%d_%H%M%S", true, "{game}/%Y/%m/%Y-%m-%d_%H%M%S", true,
         "Template={game}/%Y/%m/%Y-%m-%d_%H%M%S\r\nKeepOriginal=1\r\n"},
        // Cleared: both keys go, the file is as it was before them.
        {"Template={name}\r\nKeepOriginal=1\r\n", "{name}", true, "", false, ""},
        {"", "", false, "UT/%Y %m/{name}=%%", true,
         "Template=UT/%Y %m/{name}=%%\r\nKeepOriginal=1\r\n"},
        {"Template=\r\nKeepOriginal=0\r\n", "", false, "", false, ""},
        {"KeepOriginal=yes\r\n", "", false, "{game}/{name}", false, "Template={game}/{name}\r\n"},
        {"KeepOriginal=2\r\nTemplate=a/b\r\n", "a/b", true, "a/b", false, "Template=a/b\r\n"},
        // Kept as it stands whatever it holds: a bad template is refused where it would be used.
        {"Template=../up/%Y\r\n", "../up/%Y", false, "../up/%Y", true,
         "Template=../up/%Y\r\nKeepOriginal=1\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        TempDir folder;
        const SettingsPlace place = settingsPlaceFor(folder / "Pelliwick.exe");
        const std::string start = sectionStart(folder, 1) + "DTRename=1\r\n";
        writeFile(place.path, start + c.stored);
        FakeWindow loaded;
        loadSettings(loaded.choices, loaded, place, folder.path());
        EXPECT_EQ(loaded.choices.nameTemplate, c.nameTemplate);
        EXPECT_EQ(loaded.choices.keepOriginal, c.keepOriginal);
        const std::optional<Choices> read = readSavedChoices(place, folder.path());
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->nameTemplate, c.nameTemplate);
        EXPECT_EQ(read->keepOriginal, c.keepOriginal);

        loaded.choices.nameTemplate = c.savedTemplate;
        loaded.choices.keepOriginal = c.savedKeep;
        saveSettings(loaded.choices, place);
        EXPECT_EQ(readFile(place.path), start + c.linesAfter);
        const std::optional<Choices> again = readSavedChoices(place, folder.path());
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(again->nameTemplate, c.savedTemplate);
        EXPECT_EQ(again->keepOriginal, c.savedKeep);
        FakeWindow reloaded;
        loadSettings(reloaded.choices, reloaded, place, folder.path());
        EXPECT_EQ(reloaded.choices, loaded.choices);
    }
}

// A file that holds only the template, or only the originals kept, holds saved choices: the
// command line takes them instead of saying there are none.
TEST(NamingSettings, EitherKeyAloneIsASavedChoice) {
    for (const char* line : {"Template={name}\r\n", "KeepOriginal=1\r\n"}) {
        SCOPED_TRACE(line);
        TempDir folder;
        const SettingsPlace place = settingsPlaceFor(folder / "Pelliwick.exe");
        writeFile(place.path, std::string("[Pelliwick Settings]\r\n") + line);
        EXPECT_TRUE(readSettingsFile(place, "")->anyHeld);
    }
    TempDir folder;
    const SettingsPlace place = settingsPlaceFor(folder / "Pelliwick.exe");
    writeFile(place.path, "[Pelliwick Settings]\r\nTemplates={name}\r\n");
    EXPECT_FALSE(readSettingsFile(place, "")->anyHeld);
}

// Each value the choices are read from counts alone as a saved choice, whatever it holds; the tray
// note, which is no choice, and a value in another section do not.
TEST(SavedChoices, AnyValueTheChoicesAreReadFromCountsAlone) {
    const struct {
        const char* lines;
        bool held;
    } cases[] = {
        {"UT Dir=\r\n", true},
        {"Screen Shot Dir=/s/\r\n", true},
        {"ConvertMode=9\r\n", true},
        {"GameType=-4\r\n", true},
        {"DTRename=0\r\n", true},
        {"AutoConvert=0\r\n", true},
        {"Format=none\r\n", true},
        {"Quality=0\r\n", true},
        {"TimeInPicture=\r\n", true},
        {"Template=\r\n", true},
        {"KeepOriginal=0\r\n", true},
        {"TrayNoteShown=1\r\n", false},
        {"", false},
        {"[Else]\r\nUT Dir=/g/\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        TempDir folder;
        const SettingsPlace place = settingsPlaceFor(folder / "Pelliwick.exe");
        writeFile(place.path, std::string("[Pelliwick Settings]\r\n") + c.lines);
        const std::optional<SavedChoices> saved = readSettingsFile(place, "/default/");
        ASSERT_TRUE(saved.has_value());
        EXPECT_EQ(saved->anyHeld, c.held);
    }
}

// A file from before the name template, with the output choices, is saved back byte for byte, and
// so is one whose template and originals kept were left as they were.
TEST(NamingSettings, AFileFromBeforeThemOrLeftAsItWasIsSavedBackByteForByte) {
    for (const std::string& extra :
         {std::string(), std::string("KeepOriginal=1\nTemplate={game}/%Y\n")}) {
        SCOPED_TRACE(extra);
        TempDir folder;
        const SettingsPlace place = settingsPlaceFor(folder / "Pelliwick.exe");
        const std::string older = "; mine\n[Pelliwick Settings]\nUT Dir=" + folder.path() +
                                  "\nScreen Shot Dir=" + folder.path() +
                                  "\nConvertMode=1\nGameType=1\nDTRename=0\nAutoConvert=1\n"
                                  "Format=webp\nQuality=70\nTimeInPicture=1\n" +
                                  extra + "\n[Else]\nTemplate=not ours\n";
        writeFile(place.path, older);
        FakeWindow loaded;
        loadSettings(loaded.choices, loaded, place, folder.path());
        EXPECT_EQ(loaded.choices.nameTemplate, extra.empty() ? "" : "{game}/%Y");
        EXPECT_EQ(loaded.choices.keepOriginal, !extra.empty());
        saveSettings(loaded.choices, place);
        EXPECT_EQ(readFile(place.path), older);
    }
}

}  // namespace
}  // namespace pelliwick::test
