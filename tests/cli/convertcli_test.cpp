#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "support/bitmapbuilder.h"
#include "support/clocks.h"
#include "support/environment.h"
#include "support/fakewindow.h"
#include "support/files.h"
#include "support/folderholder.h"
#include "support/gamehomes.h"
#include "support/jpegtools.h"
#include "support/runprogram.h"
#include "support/tempdir.h"

namespace pelliwick {
namespace {

using test::djpegReads;
using test::entryNames;
using test::readFile;
using test::runProgram;
using test::TempDir;
using test::writeFile;

// Splits at newlines without adding an empty entry for the last one: "a\nb\n" gives two entries,
// so the size is the number of lines printed. Empty lines in between are kept.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        // On a last line without a newline end is npos; the count is then far too large and substr
        // cuts it to the rest of the text.
        result.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return result;
}

// The line that names where the program looked for the window's settings and found none.
std::string noSavedSettings() {
    // The settings file is expected beside the program itself. No newline is added, because one
    // test expects more text on the same line.
    return "pelliwick-convert: no saved settings (looked for " +
           (std::filesystem::path(test::programPath()).parent_path() / "pelliwick.INI").string() +
           ")";
}

// The line that names the game folder a run works on, said first.
std::string gameLine(const std::string& folder, const std::string& origin = "") {
    return "pelliwick-convert: game folder: " + folder + origin;
}

class ConvertCli : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(test::programPath())) << "build pelliwick-convert";
        std::filesystem::create_directories(m_system);
        std::filesystem::create_directories(m_dest);
        // Without GAME_DIR the program looks for the games in the home: one of the test's own.
        m_environment.useHome(m_root.folder("home"));
    }
    void addBitmap(const std::string& name, std::int64_t local = 1057332622) {
        addBitmapAt(m_system, name, local);
    }
    static void addBitmapAt(const std::string& system, const std::string& name,
                            std::int64_t local = 1057332622) {
        writeFile(system + name, test::tinyBitmap(5, 3));
        test::setModificationTime(system + name, test::utcForLocal(local));
    }

    // Has to stay the first member: the paths below are built from it, and members are initialised
    // in the order of their declaration.
    TempDir m_root;
    std::string m_game = m_root / "UT2003";
    std::string m_system = m_root / "UT2003/System/";
    std::string m_dest = m_root / "Shots";
    test::ScopedEnvironment m_environment;
};

TEST_F(ConvertCli, UsageErrorsTouchNothing) {
    addBitmap("Shot0001.bmp");
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"-d", m_dest},
        {"-m", "dest", m_game},
        {"-m", "bogus", "-d", m_dest, m_game},
        {"-x", "-d", m_dest, m_game},
        {"--colour", "-d", m_dest, m_game},
        {"-d", m_dest, m_game, m_game},
        {"-d"},
        {"-d", m_dest, m_root / "NoGame"},
        {"-d", m_dest, m_system + "Shot0001.bmp"},
        {"-m", "dest", "-d", m_root / "NoShots", m_game},
        {"-m", "move", "-d", m_system + "Shot0001.bmp", m_game},
        {"--file", "only-one.bmp"},
        {"--quiet=yes", "-d", m_dest, m_game},
        {"-j", "0", "-d", m_dest, m_game},
        {"-j65", "-d", m_dest, m_game},
        {"--jobs", "two", "-d", m_dest, m_game},
        {"--jobs=-1", "-d", m_dest, m_game},
        {"-d", m_dest, m_game, "-j"},
        {"--dry-run", "--watch", "-d", m_dest, m_game},
        {"--file", m_system + "Shot0001.bmp", m_root / "one.jpg", "--dry-run"},
        {"--file", m_system + "Shot0001.bmp", m_root / "one.jpg", "--template", "{name}"},
        {"-m", "dest", "--template", "", "-d", m_dest, m_game},
        {"-m", "dest", "--template", "../out/%Y", "-d", m_dest, m_game},
        {"-m", "move", "--template=/tmp/x/%Y", "-d", m_dest, m_game},
        {"-m", "dest", "--template", "a/../../%Y", "-d", m_dest, m_game, "--dry-run"},
    };
    for (const auto& args : cases) {
        const test::ProgramResult r = runProgram(args);
        std::string shown;
        for (const std::string& a : args) {
            shown += a + " ";
        }
        SCOPED_TRACE(shown);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
        EXPECT_EQ(r.err.rfind("pelliwick-convert: ", 0), 0u) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(entryNames(m_system), std::set<std::string>{"Shot0001.bmp"});
        EXPECT_TRUE(entryNames(m_dest).empty());
    }
}

// Installed side by side with the window, the command line works on the folders the window saved.
TEST_F(ConvertCli, FoldersSavedByTheWindowAreTheDefaults) {
    addBitmap("Shot0001.bmp");
    TempDir bin;
    const std::string program = bin / "pelliwick-convert";
    test::copyProgram(test::builtProgramPath(), program);
    std::filesystem::permissions(program, std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    writeFile(bin / "pelliwick.INI", "[pelliwick Settings]\r\nUT Dir=" + m_game +
                                         "/\r\nScreen Shot Dir=" + m_dest +
                                         "/\r\nConvertMode=2\r\n");

    const test::ProgramResult r = runProgram({"-q", "-m", "dest"}, false, program);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(entryNames(m_dest), std::set<std::string>{"Shot0001.jpg"});
    EXPECT_TRUE(entryNames(m_system).empty());

    // Given on the command line, a folder wins over the saved one.
    addBitmap("Shot0002.bmp");
    TempDir other;
    EXPECT_EQ(runProgram({"-q", "-m", "dest", "-d", other.path()}, false, program).status, 0);
    EXPECT_EQ(entryNames(other.path()), std::set<std::string>{"Shot0002.jpg"});

    // Without -m and -r, the saved mode and rename choice, as the window's Go would take them;
    // the settings file read is named.
    writeFile(bin / "pelliwick.INI", "[pelliwick Settings]\r\nUT Dir=" + m_game +
                                         "/\r\nScreen Shot Dir=" + m_dest +
                                         "/\r\nConvertMode=2\r\nDTRename=1\r\n");
    addBitmap("Shot0003.bmp");
    test::ProgramResult saved = runProgram({}, false, program);
    EXPECT_EQ(saved.status, 0) << saved.err;
    EXPECT_EQ(lines(saved.err).at(0),
              gameLine(m_game, " (saved in " + bin / "pelliwick.INI" + ")"));
    EXPECT_EQ(lines(saved.err).at(1), "pelliwick-convert: settings from " + bin / "pelliwick.INI");
    EXPECT_EQ(entryNames(m_dest), (std::set<std::string>{"Shot0001.jpg", "07-04-2003_153022.bmp"}));
    addBitmap("Shot0004.bmp");
    saved = runProgram({"-q", "--no-rename", "-m", "here"}, false, program);
    EXPECT_EQ(saved.status, 0) << saved.err;
    EXPECT_EQ(entryNames(m_system), std::set<std::string>{"Shot0004.jpg"});
}

// A folder written "~/…" is in the home, whether the command line (quoted, past the shell) or the
// settings file gives it; the working folder gets no "~" folder.
TEST_F(ConvertCli, ALeadingTildeIsTheHome) {
    const std::string home = m_root.folder("home");
    TempDir working;
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(working.path());
    std::filesystem::create_directories(home + "/fromline");
    std::filesystem::create_directories(home + "/fromfile");
    std::filesystem::create_directories(home + "/games");
    std::filesystem::rename(m_game, home + "/games/UT2003");

    addBitmapAt(home + "/games/UT2003/System/", "Shot0001.bmp");
    const test::ProgramResult given =
        runProgram({"-m", "dest", "-d", "~/fromline", "~/games/UT2003"});
    EXPECT_EQ(given.status, 0) << given.err;
    EXPECT_EQ(entryNames(home + "/fromline"), std::set<std::string>{"Shot0001.jpg"});

    TempDir bin;
    const std::string program = bin / "pelliwick-convert";
    test::copyProgram(test::builtProgramPath(), program);
    writeFile(bin / "pelliwick.INI",
              "[pelliwick Settings]\r\nUT Dir=~/games/UT2003/\r\nScreen Shot "
              "Dir=~/fromfile\r\nConvertMode=1\r\n");
    addBitmapAt(home + "/games/UT2003/System/", "Shot0002.bmp");
    const test::ProgramResult saved = runProgram({}, false, program);
    EXPECT_EQ(saved.status, 0) << saved.err;
    EXPECT_EQ(entryNames(home + "/fromfile"), std::set<std::string>{"Shot0002.jpg"});

    EXPECT_EQ(entryNames(working.path()), std::set<std::string>{});
    std::filesystem::current_path(before);
}

// The format saved by the window is the default, as the other choices are; one given wins.
TEST_F(ConvertCli, TheSavedFormatIsTheDefaultAndResultsAreNamedByIt) {
    addBitmap("Shot0001.bmp");
    TempDir bin;
    const std::string program = bin / "pelliwick-convert";
    test::copyProgram(test::builtProgramPath(), program);
    writeFile(bin / "pelliwick.INI", "[pelliwick Settings]\r\nUT Dir=" + m_game +
                                         "/\r\nScreen Shot Dir=" + m_dest +
                                         "/\r\nConvertMode=1\r\nFormat=webp\r\nQuality=50\r\n");
    const test::ProgramResult saved = runProgram({}, false, program);
    EXPECT_EQ(saved.status, 0) << saved.err;
    EXPECT_EQ(entryNames(m_dest), std::set<std::string>{"Shot0001.webp"});

    addBitmap("Shot0002.bmp");
    const test::ProgramResult given =
        runProgram({"--format", "avif", "-m", "here"}, false, program);
    EXPECT_EQ(given.status, 0) << given.err;
    EXPECT_EQ(entryNames(m_system), std::set<std::string>{"Shot0002.avif"});
}

// The name template and the originals kept that the window saved are the defaults, as the other
// choices are: a run without options files each result by game and date, its screenshot beside it;
// --no-template and --no-keep-original put the results flat and delete the screenshots.
TEST_F(ConvertCli, TheSavedTemplateAndKeptOriginalsAreTheDefaults) {
    addBitmap("Shot0001.bmp");
    TempDir bin;
    const std::string program = bin / "pelliwick-convert";
    test::copyProgram(test::builtProgramPath(), program);
    writeFile(bin / "pelliwick.INI",
              "[pelliwick Settings]\r\nUT Dir=" + m_game + "/\r\nScreen Shot Dir=" + m_dest +
                  "/\r\nConvertMode=1\r\nGameType=0\r\nTemplate={game}/%Y/%m/%Y-%m-%d_%H%M%S\r\n"
                  "KeepOriginal=1\r\n");
    const test::ProgramResult saved = runProgram({}, false, program);
    EXPECT_EQ(saved.status, 0) << saved.err;
    EXPECT_EQ(lines(saved.err).at(1), "pelliwick-convert: settings from " + bin / "pelliwick.INI");
    const std::string month = m_dest + "/Unreal Tournament 2003/2003/07";
    EXPECT_EQ(entryNames(m_dest), std::set<std::string>{"Unreal Tournament 2003"});
    ASSERT_TRUE(std::filesystem::is_directory(month)) << saved.err;
    EXPECT_EQ(entryNames(month),
              (std::set<std::string>{"2003-07-04_153022.jpg", "2003-07-04_153022.bmp"}));
    EXPECT_TRUE(djpegReads(month + "/2003-07-04_153022.jpg"));
    EXPECT_EQ(readFile(month + "/2003-07-04_153022.bmp"), test::tinyBitmap(5, 3));
    EXPECT_TRUE(entryNames(m_system).empty());

    addBitmap("Shot0002.bmp");
    const test::ProgramResult given =
        runProgram({"--no-template", "--no-keep-original"}, false, program);
    EXPECT_EQ(given.status, 0) << given.err;
    EXPECT_EQ(entryNames(m_dest),
              (std::set<std::string>{"Unreal Tournament 2003", "Shot0002.jpg"}));
    EXPECT_TRUE(entryNames(m_system).empty());

    // Given on the command line, a template wins over the saved one.
    addBitmap("Shot0003.bmp");
    const test::ProgramResult other =
        runProgram({"-q", "--template", "{game}/{name}"}, false, program);
    EXPECT_EQ(other.status, 0) << other.err;
    EXPECT_EQ(entryNames(m_dest + "/Unreal Tournament 2003"),
              (std::set<std::string>{"2003", "Shot0003.jpg", "Shot0003.bmp"}));
}

// A dry run says on standard output what would become of each screenshot, the result's path with
// the numbers that the names taken on disk and by the screenshots before it would give, and sums
// it up as what would happen; it changes nothing at all, and ends with 0 even for a screenshot that
// would stay.
TEST_F(ConvertCli, ADryRunSaysWhatWouldBecomeOfEachAndChangesNothing) {
    addBitmap("Shot0001.bmp");
    addBitmap("Shot0002.bmp");  // the same second
    addBitmap("Shot0003.bmp", 1057332622 + 3600 * 24 * 40);
    const std::string month = m_dest + "/Unreal Tournament 2003/2003/07/";
    std::filesystem::create_directories(month);
    writeFile(month + "2003-07-04_153022.jpg", "taken");
    const std::string templateText = "{game}/%Y/%m/%Y-%m-%d_%H%M%S";

    std::string before = test::treeListing(m_root.path());
    test::ProgramResult r =
        runProgram({"--dry-run", "-m", "dest", "-d", m_dest, "--template", templateText, m_game});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, m_system + "Shot0001.bmp -> " + month + "2003-07-04_153022_1.jpg\n" +
                         m_system + "Shot0002.bmp -> " + month + "2003-07-04_153022_2.jpg\n" +
                         m_system + "Shot0003.bmp -> " + m_dest +
                         "/Unreal Tournament 2003/2003/08/2003-08-13_153022.jpg\n");
    std::vector<std::string> err = lines(r.err);
    ASSERT_EQ(err.size(), 3u) << r.err;  // the game folder, the settings, the summary
    EXPECT_EQ(err[0], gameLine(m_game));
    EXPECT_EQ(err[1], noSavedSettings());
    EXPECT_EQ(err[2],
              "Dry run: 3 would be converted, 0 moved, 0 would fail, 0 would be kept; nothing was "
              "changed.");
    EXPECT_EQ(test::treeListing(m_root.path()), before);

    // With the originals kept, where each would stand, its name numbered as a result's is.
    writeFile(month + "2003-07-04_153022.bmp", "taken");
    before = test::treeListing(m_root.path());
    r = runProgram({"--dry-run", "-m", "dest", "-d", m_dest, "--template", templateText,
                    "--keep-original", "--format", "png", m_game});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), m_system + "Shot0001.bmp -> " + month +
                                                     "2003-07-04_153022.png (original kept as " +
                                                     month + "2003-07-04_153022_1.bmp)");
    EXPECT_EQ(lines(r.out).size(), 3u) << r.out;
    EXPECT_EQ(test::treeListing(m_root.path()), before);
    std::filesystem::remove(month + "2003-07-04_153022.bmp");

    // Moved, a link named like a screenshot would stay; the run still ends with 0.
    std::filesystem::create_symlink(m_system + "Shot0001.bmp", m_system + "Shot0004.bmp");
    before = test::treeListing(m_root.path());
    r = runProgram({"--dry-run", "-m", "move", "-d", m_dest, m_game});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> out = lines(r.out);
    ASSERT_EQ(out.size(), 4u) << r.out;
    EXPECT_EQ(out[0], m_system + "Shot0001.bmp -> " + m_dest + "/Shot0001.bmp");
    EXPECT_EQ(out[2], m_system + "Shot0003.bmp -> " + m_dest + "/Shot0003.bmp");
    EXPECT_EQ(out[3].rfind(m_system + "Shot0004.bmp: kept: ", 0), 0u) << out[3];
    EXPECT_EQ(lines(r.err).back(),
              "Dry run: 0 would be converted, 3 moved, 0 would fail, 1 would be kept; nothing was "
              "changed.");
    EXPECT_EQ(test::treeListing(m_root.path()), before);
    std::filesystem::remove(m_system + "Shot0004.bmp");

    // -q leaves out the notes and the summary, not the answer; in mode here the template is
    // unused, and said to be only without -q.
    before = test::treeListing(m_root.path());
    r = runProgram({"-q", "--dry-run", "--template", templateText, m_game});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, m_system + "Shot0001.bmp -> " + m_system + "Shot0001.jpg\n" + m_system +
                         "Shot0002.bmp -> " + m_system + "Shot0002.jpg\n" + m_system +
                         "Shot0003.bmp -> " + m_system + "Shot0003.jpg\n");
    EXPECT_EQ(test::treeListing(m_root.path()), before);
}

// Every file under `folder`, by its path below it.
std::set<std::string> filesUnder(const std::string& folder) {
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_directory()) {
            files.insert(entry.path().string());
        }
    }
    return files;
}

// What a dry run says is what the run then does, to the name and number of each result and of
// each original kept, however many screenshots are converted at once.
TEST_F(ConvertCli, WhatADryRunSaysIsWhatTheRunThenDoes) {
    const std::string templateText = "{game}/%Y/%m/%Y-%m-%d_%H%M%S";
    for (const std::string mode : {"dest", "move"}) {
        SCOPED_TRACE(mode);
        std::filesystem::remove_all(m_dest);
        const std::string month = m_dest + "/Unreal Tournament 2003/2003/07/";
        std::filesystem::create_directories(month);
        writeFile(month + "2003-07-04_153022.jpg", "taken");
        writeFile(month + "2003-07-04_153022_1.bmp", "taken");
        for (int shot = 1; shot <= 4; ++shot) {
            addBitmap("Shot000" + std::to_string(shot) + ".bmp", 1057332622 + (shot / 3) * 86400);
        }
        const std::vector<std::string> args = {
            "-m", mode, "-d", m_dest, "--template", templateText, "--keep-original"};
        std::vector<std::string> dry = args;
        dry.insert(dry.begin(), {"-q", "--dry-run"});
        dry.push_back(m_game);
        const test::ProgramResult said = runProgram(dry);
        ASSERT_EQ(said.status, 0) << said.err;
        std::set<std::string> expected = filesUnder(m_dest);
        for (const std::string& line : lines(said.out)) {
            const std::size_t arrow = line.find(" -> ");
            ASSERT_NE(arrow, std::string::npos) << line;
            std::string target = line.substr(arrow + 4);
            if (const std::size_t kept = target.find(" (original kept as ");
                kept != std::string::npos) {
                expected.insert(target.substr(kept + 19, target.size() - kept - 20));
                target.erase(kept);
            }
            expected.insert(target);
        }
        EXPECT_EQ(expected.size(), 2u + 4u + (mode == "dest" ? 4u : 0u)) << said.out;

        std::vector<std::string> real = args;
        real.insert(real.begin(), {"-q", "-j", "4"});
        real.push_back(m_game);
        const test::ProgramResult done = runProgram(real);
        EXPECT_EQ(done.status, 0) << done.err;
        EXPECT_EQ(done.err, "");
        EXPECT_EQ(filesUnder(m_dest), expected) << said.out;
        EXPECT_TRUE(entryNames(m_system).empty());
    }
}

// A folder that cannot be worked on is named with what is wrong with it; nothing is touched.
TEST_F(ConvertCli, FolderProblemsSayWhatIsWrong) {
    addBitmap("Shot0001.bmp");
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"-d", m_dest, m_root / "NoGame"},
         "game folder '" + m_root / "NoGame" + "' does not exist"},
        {{"-d", m_dest, m_system + "Shot0001.bmp"},
         "game folder '" + m_system + "Shot0001.bmp' is a file, not a folder"},
        {{"-d", m_dest, m_system},
         "there is no 'system' folder in '" + m_system + "'; the folder above, '" + m_game +
             "', looks like the game folder"},
        {{"-m", "dest", "-d", m_root / "NoShots", m_game},
         "destination folder '" + m_root / "NoShots" + "' does not exist"},
        // Moving into the game's own folder would only rename each screenshot in place.
        {{"-m", "move", "-d", m_root / "ut2003/system", m_game},
         "Cannot move screenshots into the folder they are taken from (" + m_system + ")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const test::ProgramResult r = runProgram(c.args);
        EXPECT_EQ(r.status, 2);
        // All of stderr is compared, so nothing else may be printed even without -q. The move case
        // gives ut2003/system in lower case while its message names UT2003/System/: the folder is
        // recognised whatever its case, and shown as it stands on disk.
        EXPECT_EQ(r.err, "pelliwick-convert: " + c.message + "\n");
        EXPECT_EQ(entryNames(m_system), std::set<std::string>{"Shot0001.bmp"});
    }
}

// Converting in place needs no destination.
TEST_F(ConvertCli, HereNeedsNoDestination) {
    addBitmap("Shot0001.bmp");
    const test::ProgramResult r = runProgram({"-q", m_game});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(entryNames(m_system), std::set<std::string>{"Shot0001.jpg"});
}

// A game folder given from where the shell stands is named whole, as the one the run works on.
TEST_F(ConvertCli, AGameFolderGivenRelativeIsNamedWhole) {
    addBitmap("Shot0001.bmp");
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(std::filesystem::path(m_game).parent_path());
    const test::ProgramResult r =
        runProgram({"-m", "dest", "-d", m_dest, std::filesystem::path(m_game).filename().string()});
    std::filesystem::current_path(before);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines(r.err).at(0), gameLine(m_game));
}

TEST_F(ConvertCli, ReportsProgressFailuresAndSummary) {
    addBitmap("Shot0001.bmp");
    writeFile(m_system + "Shot0002.bmp", "not a bitmap");
    addBitmap("SHOT0003.BMP");
    const test::ProgramResult r = runProgram({"-m", "dest", "-d", m_dest, m_game});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    const std::vector<std::string> err = lines(r.err);
    ASSERT_EQ(err.size(), 8u) << r.err;
    EXPECT_EQ(err[0], gameLine(m_game));
    EXPECT_EQ(err[1], noSavedSettings());
    EXPECT_EQ(err[2], "Converting 1 of 3 files.");
    EXPECT_EQ(err[6], "Converted 2 of 3 files; 1 failed.");
    EXPECT_EQ(err[7], "2 converted, 0 moved, 1 failed, 0 kept.");
    // Named as it stands on disk (System, not the system the run looked for), to be copied.
    const std::string failure = "pelliwick-convert: " + m_system + "Shot0002.bmp: ";
    int failures = 0;
    for (const std::string& line : err) {
        failures += line.rfind(failure, 0) == 0 && line.size() > failure.size() ? 1 : 0;
    }
    EXPECT_EQ(failures, 1) << r.err;
    EXPECT_EQ(entryNames(m_dest), (std::set<std::string>{"Shot0001.jpg", "SHOT0003.jpg"}));
    EXPECT_TRUE(djpegReads(m_dest + "/Shot0001.jpg"));
    EXPECT_EQ(entryNames(m_system), std::set<std::string>{"Shot0002.bmp"});
}

TEST_F(ConvertCli, MoveWithTimestampsAcrossFileSystemsNeverOverwrites) {
    // /dev/shm is commonly a file system of its own, and a rename cannot cross file systems, so
    // the move has to copy and then delete. Where it does not exist, /tmp is used and the names
    // are still checked.
    const bool shm = std::filesystem::is_directory("/dev/shm");
    TempDir elsewhere(shm ? "/dev/shm" : "/tmp");
    addBitmap("Shot0001.bmp");
    addBitmap("Shot0002.bmp", 1057332623);  // the same two-second step
    // The name both bitmaps round to is taken before the run, so they have to become _1 and _2.
    // The text "mine" shows afterwards whether the file was overwritten.
    writeFile(elsewhere / "07-04-2003_153022.bmp", "mine");
    const test::ProgramResult r =
        runProgram({"-q", "-r", "--mode=move", "-d", elsewhere.path(), m_game});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");  // quiet, and nothing went wrong
    EXPECT_EQ(entryNames(elsewhere.path()),
              (std::set<std::string>{"07-04-2003_153022.bmp", "07-04-2003_153022_1.bmp",
                                     "07-04-2003_153022_2.bmp"}));
    EXPECT_EQ(readFile(elsewhere / "07-04-2003_153022.bmp"), "mine");
    EXPECT_EQ(readFile(elsewhere / "07-04-2003_153022_2.bmp"), test::tinyBitmap(5, 3));
    EXPECT_TRUE(entryNames(m_system).empty());
}

TEST_F(ConvertCli, QuietStillReportsFailures) {
    writeFile(m_system + "Shot0001.bmp", "");
    // These two bytes open a bitmap but no header follows, so this file fails while the empty one
    // does not. That leaves the single line expected below.
    writeFile(m_system + "Shot0002.bmp", "BM");
    // Written long ago: fresh, they could be the start of a screenshot still being saved.
    for (const char* name : {"Shot0001.bmp", "Shot0002.bmp"}) {
        test::setModificationTime(m_system + name, std::time(nullptr) - 3600);
    }
    const test::ProgramResult r = runProgram({"-q", "-d", m_dest, m_game});
    EXPECT_EQ(r.status, 1);
    const std::vector<std::string> err = lines(r.err);
    ASSERT_EQ(err.size(), 1u) << r.err;  // the empty bitmap converts to an empty JPEG
    EXPECT_NE(err[0].find("Shot0002.bmp: "), std::string::npos);
}

TEST_F(ConvertCli, ControlCharactersInNamesNeverReachTheTerminal) {
    // ESC ] 0 ; up to BEL is the sequence with which a terminal sets its window title. Printed
    // raw, this file name would do just that.
    writeFile(m_system + "shot\033]0;owned\007.bmp", "not a bitmap");
    // The true makes stderr a terminal, the case in which raw control characters would be obeyed.
    const test::ProgramResult r = runProgram({"-d", m_dest, m_game}, true);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("shot\\x1b]0;owned\\x07.bmp: "), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\007'), std::string::npos);
    // ESC alone cannot be searched for, because the progress line on a terminal uses ESC [ K
    // itself; ESC ] can come only from the name.
    EXPECT_EQ(r.err.find("\033]"), std::string::npos);
}

// C1 controls (U+0080..U+009F, which some terminals obey) and bytes that are not UTF-8 are shown
// as escapes; well-formed UTF-8 passes as it is.
TEST_F(ConvertCli, NamesThatAreNotPlainTextAreEscaped) {
    // The literal is split after \x9b because a hex escape takes in all hex digits that follow,
    // and the 3 and 1 of 31m would join it. C2 9B is U+009B, FF never occurs in UTF-8, E9 lacks
    // its continuation bytes before t, and C3 A9 is a proper é that must come through unchanged.
    writeFile(m_system +
                  "shot\xc2\x9b"
                  "31m\xff\xe9t\xc3\xa9.bmp",
              "not a bitmap");
    const test::ProgramResult r = runProgram({"-d", m_dest, m_game}, true);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("shot\\xc2\\x9b"
                         "31m\\xff\\xe9t\xc3\xa9.bmp: "),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("\xc2\x9b"), std::string::npos);
}

// A second run over a game folder that another run holds touches nothing and says why.
TEST_F(ConvertCli, AnotherRunHoldsTheFolder) {
    addBitmap("Shot0001.bmp");
    // Lives to the end of the test, so the folder stays held through all three modes. If the hold
    // failed, the first run would simply convert the bitmap, hence the ASSERT on held().
    const test::OtherProcessHoldsFolder other(m_system);
    ASSERT_TRUE(other.held());
    for (const char* mode : {"here", "dest", "move"}) {
        SCOPED_TRACE(mode);
        const test::ProgramResult r = runProgram({"-m", mode, "-d", m_dest, m_root / "ut2003"});
        // A status of its own lets a caller tell a busy folder, worth trying again later, from a
        // wrong command line.
        EXPECT_EQ(r.status, 3);
        // The game folder as it stands on disk, whatever the spelling given.
        EXPECT_NE(r.err.find("another run is converting these screenshots (" + m_game +
                             "); nothing was touched"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(entryNames(m_system), std::set<std::string>{"Shot0001.bmp"});
        EXPECT_TRUE(entryNames(m_dest).empty());
    }
}

// A relative WINEPREFIX is refused as Wine refuses it, and said so; the run itself goes on.
TEST_F(ConvertCli, RelativeWinePrefixIsSaid) {
    const char* before = std::getenv("WINEPREFIX");
    // The value is copied because setenv below may invalidate the pointer that getenv returned.
    const std::optional<std::string> saved =
        before ? std::optional<std::string>(before) : std::nullopt;
    ::setenv("WINEPREFIX", "relative/prefix", 1);
    const test::ProgramResult r = runProgram({"-d", m_dest, m_game});
    // Put back before the checks, as other tests in this process would inherit the relative path.
    // An unset variable is unset again, not left empty.
    if (saved) {
        ::setenv("WINEPREFIX", saved->c_str(), 1);
    } else {
        ::unsetenv("WINEPREFIX");
    }
    EXPECT_EQ(r.status, 0) << r.err;
    // The warning comes first, ahead of what is said about settings, and does not change the exit
    // status.
    EXPECT_EQ(lines(r.err).at(0),
              "pelliwick-convert: invalid directory relative/prefix in WINEPREFIX: not an "
              "absolute path");
}

TEST_F(ConvertCli, ListGamesPrintsEveryInstallFound) {
    // With nothing laid out yet, the empty home must give an empty list.
    EXPECT_EQ(runProgram({"--list-games"}).out, "");
    // The number picks the game, 0 for UT2003 and 1 for UT, as the expected list shows. The path
    // comes back with a closing "/", which is cut off below because the list prints none.
    const std::string wine = test::layOutRegisteredGame(m_root, "home/.wine", 1, "UT");
    test::layOutRegisteredGame(m_root, "home/.cxoffice/Games", 0, "Game\tTab");
    test::layOutRegisteredGame(m_root, "home/.cxoffice/UT\\x09tab", 1, "UT");
    // The native install lies outside the home and is found through this variable.
    m_environment.set("XDG_DATA_HOME", m_root / "data");
    const std::string native =
        test::layOutGameFolder(m_root, "data/OldUnreal/UnrealTournament", "System64/ut-bin-amd64");
    // The list is made of three fields parted by tabs: game, folder and where it was found. A raw
    // tab inside a folder name would add a fourth field, which is why it has to be escaped.
    const test::ProgramResult r = runProgram({"--list-games"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // Every folder one way, without a trailing "/", whatever found it; a tab in a name and a
    // backslash that looks like its escape print apart.
    EXPECT_EQ(r.out, "UT\t" + wine.substr(0, wine.size() - 1) + "\twine\n" + "UT2003\t" +
                         m_root.path() + "home/.cxoffice/Games/drive_c/Game\\x09Tab\tcrossover\n" +
                         "UT\t" + m_root.path() +
                         "home/.cxoffice/UT\\\\x09tab/drive_c/UT\tcrossover\n" + "UT\t" + native +
                         "\tnative\n");
}

// Without GAME_DIR nor saved settings: the one game found is converted; with several, they are
// listed and nothing is touched.
TEST_F(ConvertCli, WithoutGameDirTheOnlyGameFoundIsConverted) {
    const std::string game = test::layOutRegisteredGame(m_root, "home/.wine", 0, "UT2003");
    writeFile(game + "System/Shot0001.bmp", test::tinyBitmap(5, 3));
    test::ProgramResult r = runProgram({});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string listed = game.substr(0, game.size() - 1);  // as --list-games writes it
    EXPECT_EQ(lines(r.err).at(0), gameLine(listed, " (the one game found)"));
    EXPECT_EQ(lines(r.err).at(1), noSavedSettings());
    EXPECT_EQ(entryNames(game + "System"), (std::set<std::string>{"Shot0001.jpg", "UT2003.exe"}));

    writeFile(game + "System/Shot0002.bmp", test::tinyBitmap(5, 3));
    const std::string other = test::layOutGameFolder(m_root,
                                                     "home/.PlayOnLinux/wineprefix/x/"
                                                     "drive_c/UT2003",
                                                     "System/UT2003.exe");
    r = runProgram({"-q"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "pelliwick-convert: no game directory given, and 2 games found; name one as "
              "GAME_DIR:\nUT2003\t" +
                  listed + "\twine\nUT2003\t" + other + "\tplayonlinux\n");
    EXPECT_EQ(entryNames(game + "System"),
              (std::set<std::string>{"Shot0001.jpg", "Shot0002.bmp", "UT2003.exe"}));
}

// A settings file that holds nothing of ours is said to, and names no game: the run goes by the
// game it finds, and says which.
TEST_F(ConvertCli, ASettingsFileWithoutOurSectionIsSaidToHoldNothing) {
    const std::string game = test::layOutRegisteredGame(m_root, "home/.wine", 0, "UT2003");
    writeFile(game + "System/Shot0001.bmp", test::tinyBitmap(5, 3));
    TempDir bin;
    const std::string program = bin / "pelliwick-convert";
    test::copyProgram(test::builtProgramPath(), program);
    for (const std::string& content : {std::string("[Other]\r\nUT Dir=/nowhere/\r\n"),
                                       std::string("[pelliwick Settings]\r\n")}) {
        SCOPED_TRACE(content);
        writeFile(bin / "pelliwick.INI", content);
        const test::ProgramResult r = runProgram({"-m", "here"}, false, program);
        EXPECT_EQ(r.status, 0) << r.err;
        const std::vector<std::string> err = lines(r.err);
        ASSERT_GE(err.size(), 2u) << r.err;
        EXPECT_EQ(err[0], gameLine(game.substr(0, game.size() - 1), " (the one game found)"));
        EXPECT_EQ(err[1], "pelliwick-convert: no saved settings in " + bin / "pelliwick.INI" +
                              ": it holds no [pelliwick Settings] values");
    }
    EXPECT_EQ(runProgram({"-q", "-m", "here"}, false, program).err, "");
}

// Piped into a reader that has gone (head having had its lines), a run still converts everything
// and ends as it would have: a closed output ends what is printed, not the run.
TEST_F(ConvertCli, AClosedOutputEndsThePrintingNotTheRun) {
    for (int shot = 1; shot <= 5; ++shot) {
        addBitmap("Shot000" + std::to_string(shot) + ".bmp");
    }
    // As a shell starts it: SIGPIPE as the system has it by default.
    struct sigaction old {};
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &byDefault, &old);
    for (const bool toOutput : {false, true}) {
        SCOPED_TRACE(toOutput ? "standard output" : "standard error");
        int ends[2] = {-1, -1};
        ASSERT_EQ(pipe(ends), 0);
        close(ends[0]);
        const std::vector<std::string> args =
            toOutput ? std::vector<std::string>{"--list-games"}
                     : std::vector<std::string>{"-m", "dest", "-d", m_dest, m_game};
        const pid_t child = toOutput ? test::startProgram(args, ends[1], -1)
                                     : test::startProgram(args, -1, ends[1]);
        close(ends[1]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
    }
    sigaction(SIGPIPE, &old, nullptr);
    EXPECT_EQ(entryNames(m_dest).size(), 5u);
    EXPECT_EQ(entryNames(m_system), std::set<std::string>{});
}

TEST_F(ConvertCli, NothingToDoSucceeds) {
    const test::ProgramResult r = runProgram({m_game});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, gameLine(m_game) + "\n" + noSavedSettings() +
                         "\nConverted 0 of 0 files.\n0 converted, 0 moved, 0 failed, 0 kept.\n");
}

TEST_F(ConvertCli, OneUpdatingLineOnATerminal) {
    addBitmap("Shot0001.bmp");
    addBitmap("Shot0002.bmp");
    const test::ProgramResult r = runProgram({m_game}, true);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              gameLine(m_game) + "\n" + noSavedSettings() +
                  "\n\r\033[KConverting 1 of 2 files.\r\033[KConverting 2 of 2 files."
                  "\r\033[KConverted 2 of 2 files.\n2 converted, 0 moved, 0 failed, 0 kept.\n");
}

// Ctrl-C stops a run between bitmaps, promptly: with two workers, sent as the third bitmap is
// announced, it leaves every bitmap converted and gone or untouched, and most of them untouched.
// The two workers are asked for, so that how many bitmaps are in hand never depends on the
// machine.
TEST_F(ConvertCli, InterruptStopsBetweenBitmaps) {
    constexpr int kCount = 40;
    for (int i = 0; i < kCount; ++i) {
        writeFile(m_system + "shot" + std::to_string(100 + i) + ".bmp",
                  test::tinyBitmap(1024, 768));
    }
    int errPipe[2];
    ASSERT_EQ(pipe2(errPipe, O_CLOEXEC), 0);
    const pid_t child =
        test::startProgram({"-j", "2", "-m", "dest", "-d", m_dest, m_game}, -1, errPipe[1]);
    close(errPipe[1]);
    ASSERT_GT(child, 0);
    std::string err;
    bool signalled = false;
    char buffer[512];
    for (ssize_t got; (got = read(errPipe[0], buffer, sizeof buffer)) > 0;) {
        err.append(buffer, static_cast<std::size_t>(got));
        if (!signalled && err.find("Converting 3 of") != std::string::npos) {
            kill(child, SIGINT);
            signalled = true;
        }
    }
    close(errPipe[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130) << err;
    EXPECT_NE(err.find("pelliwick-convert: interrupted; "), std::string::npos) << err;
    // Every bitmap is either converted and gone, or untouched; no JPEG is cut short.
    const std::set<std::string> left = entryNames(m_system);
    const std::set<std::string> made = entryNames(m_dest);
    // No progress line names a bitmap that was not handled.
    std::size_t progressLines = 0;
    for (std::size_t at = err.find("Converting "); at != std::string::npos;
         at = err.find("Converting ", at + 1)) {
        ++progressLines;
    }
    EXPECT_EQ(progressLines, made.size()) << err;
    EXPECT_EQ(left.size() + made.size(), static_cast<std::size_t>(kCount));
    EXPECT_GE(made.size(), 3u);
    // The run's own bound is one a worker past the bitmap announced (ParallelRun tests it
    // exactly); here the signal also takes its time to arrive, so only "most are left" is sure.
    EXPECT_GE(left.size(), static_cast<std::size_t>(kCount / 2)) << err;
    for (const std::string& jpeg : made) {
        EXPECT_TRUE(djpegReads(m_dest + "/" + jpeg)) << jpeg;
        EXPECT_EQ(left.count(jpeg.substr(0, jpeg.size() - 4) + ".bmp"), 0u) << jpeg;
    }
}

// However many bitmaps are converted at once, the results, their names and what is said are those
// of a run that converts one after another.
TEST_F(ConvertCli, JobsChangeNothingButHowManyAtOnce) {
    // Name and contents of each result of the first pass, run with one job; the later passes are
    // compared with it.
    std::map<std::string, std::string> first;
    std::string firstErr;
    // The last entry gives no option at all, so the default number of jobs is held to the same
    // result.
    for (const std::vector<std::string>& jobs :
         std::vector<std::vector<std::string>>{{"-j", "1"}, {"--jobs=3"}, {"-j8"}, {}}) {
        SCOPED_TRACE(jobs.empty() ? "default" : jobs[0]);
        // Each pass starts from an equal destination; results left from the pass before would take
        // names and change the new ones.
        std::filesystem::remove_all(m_dest);
        std::filesystem::create_directories(m_dest);
        writeFile(m_dest + "/Shot0002.jpg", "taken");
        for (int i = 1; i <= 6; ++i) {
            addBitmap("Shot000" + std::to_string(i) + ".bmp");
        }
        // One bitmap fails in each pass, so the comparison of stderr also covers where a failure
        // is reported among the progress lines.
        writeFile(m_system + "Shot0007.bmp", "BM broken");
        std::vector<std::string> args = jobs;
        for (const std::string& a : {std::string("-m"), std::string("dest"), std::string("-r"),
                                     std::string("-d"), m_dest, m_game}) {
            args.push_back(a);
        }
        const test::ProgramResult r = runProgram(args);
        EXPECT_EQ(r.status, 1) << r.err;
        std::map<std::string, std::string> made;
        for (const std::string& name : entryNames(m_dest)) {
            made[name] = readFile(m_dest + "/" + name);
        }
        // The file that was there before plus one result for each of the six good bitmaps.
        EXPECT_EQ(made.size(), 7u);
        EXPECT_EQ(entryNames(m_system), std::set<std::string>{"Shot0007.bmp"});
        // The first pass fills both references and is then compared with itself; the checks begin
        // to tell from the second pass on.
        if (first.empty()) {
            first = made;
            firstErr = r.err;
        }
        EXPECT_EQ(made, first);
        EXPECT_EQ(r.err, firstErr);
        std::filesystem::remove(m_system + "Shot0007.bmp");
    }
}

TEST_F(ConvertCli, HelpVersionAndSingleFile) {
    test::ProgramResult r = runProgram({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("Usage: pelliwick-convert [-m here|dest|move]", 0), 0u) << r.out;
    r = runProgram({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string("pelliwick-convert ") + PELLIWICK_VERSION + "\n");

    addBitmap("Shot0001.bmp");
    // The single-file form needs no game folder: it takes the input and the exact output path.
    r = runProgram({"--file", m_system + "Shot0001.bmp", m_root / "one.jpg"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(djpegReads(m_root / "one.jpg"));
    r = runProgram({"--file", m_root / "missing.bmp", m_root / "two.jpg"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("missing.bmp"), std::string::npos);
}

}  // namespace
}  // namespace pelliwick
