/*
 * Exercises a whole conversion run against real files in a temporary tree, and the file listing
 * and folder preparation that go with it. The usual path is to plant bitmaps with a fixed time in
 * the game's System folder, set the choices, call run(), and then compare what stands on disk with
 * what the observer recorded. Choices must be set before the run, since it takes them at its
 * start. The observer's records pile up over the runs of one test, so tests with several runs
 * either clear them or pick out the entry of the run they mean.
 */
#include "convert/conversionrun.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <new>
#include <set>

#include "base/exceptions.h"
#include "base/pathterms.h"
#include "os/filesystem.h"
#include "os/folder.h"
#include "support/bitmapbuilder.h"
#include "support/clocks.h"
#include "support/fakewindow.h"
#include "support/files.h"
#include "support/folderholder.h"
#include "support/jpegtools.h"
#include "support/recordingobserver.h"
#include "support/tempdir.h"

namespace pelliwick {
namespace {

using test::entryNames;
using test::exists;
using test::FakeWindow;
using test::kJuly2003Local;
using test::readFile;
using test::RecordingObserver;
using test::TempDir;
using test::writeFile;

// Each test gets a fresh tree with an empty System folder and an empty destination. The choices
// name both without a trailing slash, and the mode and format stay at their defaults unless a test
// sets them.
class ConversionRun : public ::testing::Test {
protected:
    // The two folders are made here because a run does not make a destination that is not there,
    // as MissingDestinationKeepsEveryBitmap shows.
    ConversionRun() {
        std::filesystem::create_directories(m_system);
        std::filesystem::create_directories(m_dest);
        m_host.choices.gameDirectory = m_root / "UT2003";
        m_host.choices.destination = m_root / "Shots";
    }

    // The time is set after the writing, which would otherwise leave the current time on the file.
    // With the default, a renamed result is called 07-04-2003_153022, for 15:30:22 local time on 4
    // July 2003; the time goes through utcForLocal so that the name comes out the same in whatever
    // time zone the tests run.
    void addBitmap(const std::string& name, std::int64_t localTime = kJuly2003Local) {
        writeFile(m_system + name, test::tinyBitmap());
        test::setModificationTime(m_system + name, test::utcForLocal(localTime));
    }

    // Hands over the choices as they stand at the call, so a test can change m_host.choices
    // between two runs, or from the observer's callback during one.
    void run() { convertScreenshots(m_host.choices, &m_observer); }

    // Must stay declared ahead of m_system and m_dest, whose initialisers use it: members are
    // initialised in the order of their declaration.
    TempDir m_root;
    std::string m_system = m_root / "UT2003/System/";  // found whatever its case
    std::string m_dest = m_root / "Shots/";
    FakeWindow m_host;
    // Not reset between runs: statusTexts, outcomes and notices keep growing until a test clears
    // them.
    RecordingObserver m_observer;
};

// The folder part comes back in the spelling that was asked for ("system"), although the folder on
// disk is "System", while each name comes back as it stands on disk. The pattern ignores case, so
// "shot*.bmp" finds Shot0001.BMP, and a folder that is not there gives an empty list instead of an
// error.
TEST(findFiles, ListsFolderPartPlusNamesFoldersIncluded) {
    TempDir dir;
    std::filesystem::create_directories(dir / "System/shotdir.bmp");
    writeFile(dir / "System/Shot0001.BMP", "");
    writeFile(dir / "System/readme.txt", "");
    std::vector<std::string> found = findFiles(dir / "system/shot*.bmp");
    // The listing promises no order, so it is sorted by bytes before the comparison:
    // "Shot0001.BMP" comes ahead of "shotdir.bmp" because capitals sort first.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found,
              (std::vector<std::string>{dir / "system/Shot0001.BMP", dir / "system/shotdir.bmp"}));
    EXPECT_TRUE(findFiles(dir / "missing/shot*.bmp").empty());
}

TEST_F(ConversionRun, NothingListedOnlyNormalisesTheTexts) {
    // Without its System folder the game has nothing to list; the run must still end normally,
    // with a closing text that counts 0 of 0.
    std::filesystem::remove_all(m_system);
    // Neither text ends in a slash, so the slashes expected further down can only come from
    // preparedForRun.
    m_host.choices.gameDirectory = m_root / "UT2003";
    m_host.choices.destination = m_root / "Shots";
    run();
    // The folders as a run takes them, which the window shows when a run starts.
    const Choices prepared = preparedForRun(m_host.choices);
    EXPECT_EQ(prepared.gameDirectory, m_root / "UT2003/");
    EXPECT_EQ(prepared.destination, m_root / "Shots/");
    EXPECT_EQ(m_observer.statusTexts, std::vector<std::string>{"Converted 0 of 0 files."});
    EXPECT_TRUE(m_observer.outcomes.empty());

    const Choices empty = preparedForRun(Choices{});  // an empty text becomes the root folder
    EXPECT_EQ(empty.gameDirectory, "/");
    EXPECT_EQ(empty.destination, "/");
    // No observer is given and both folders are the root: the call passes if it returns without
    // throwing.
    convertScreenshots(Choices{});
}

// A folder whose file system does not keep the times given to its files is said once, whatever
// the number of results or of passes, and only once results were made there.
TEST_F(ConversionRun, AFolderThatLosesTimesIsSaidOnce) {
    // Stays in force over the three runs below. It is lifted with an empty value ahead of
    // ASSERT_EQ, because a failing ASSERT returns from the test at once and would skip anything
    // after it.
    withholdFolderCapabilities({true, true, true, false});
    // The same object goes to the three calls, which makes them passes over the same folders; that
    // is what lets the notice be given once over two passes with results. The options hold only a
    // pointer, so it must outlive the calls.
    RunFolders folders;
    RunOptions options;
    options.folders = &folders;
    convertScreenshots(m_host.choices, &m_observer, options);
    EXPECT_TRUE(m_observer.notices.empty()) << "nothing was made";
    // Two results in this pass and one in the next make three JPEGs, against a single notice.
    addBitmap("Shot0001.bmp");
    addBitmap("Shot0002.bmp");
    convertScreenshots(m_host.choices, &m_observer, options);
    addBitmap("Shot0003.bmp");
    convertScreenshots(m_host.choices, &m_observer, options);
    withholdFolderCapabilities({});
    ASSERT_EQ(m_observer.notices.size(), 1u);
    EXPECT_EQ(m_observer.notices[0],
              "The file system of " + m_root / "UT2003/System/" +
                  " does not keep the times given to its files: the results there bear the time "
                  "they were made, not the time of their screenshots");
    EXPECT_EQ(listMatching(m_system, "*.jpg").size(), 3u);
}

// A picture whose estimate alone exceeds the run's memory budget is refused before it is decoded
// and kept; the same picture streams into JPEG, which needs nothing held, and converts.
TEST_F(ConversionRun, APictureTooLargeForTheMemoryAllowedIsKept) {
    test::BmpLayout runs;  // run-length coded: a few bytes for 4096 × 4096 of the first colour
    runs.width = 4096;
    runs.height = 4096;
    runs.bitCount = 8;
    runs.compression = 1;
    runs.palette.assign(256, test::Rgb::fromHex(0x406080));
    // The length is given because the first byte is zero: built from the literal alone, the string
    // would end there and be empty. In 8-bit run-length coding these two bytes mark the end of the
    // bitmap, so the pixels are left at colour 0.
    runs.pixelData = std::string("\x00\x01", 2);
    const test::Bytes bitmap = test::buildBmp(runs);
    RunOptions options;
    // 64 MiB is 67,108,864 bytes, and 4096 × 4096 is 16,777,216 pixels, so the budget comes to
    // exactly 4 bytes a pixel. The JPEG XL estimate has to lie above that for the refusal expected
    // here.
    options.memoryBudget = std::uint64_t{64} << 20;
    for (const OutputFormat format : {OutputFormat::Jxl, OutputFormat::Jpeg}) {
        SCOPED_TRACE(formatName(format));
        // Written anew for each format, so that the JPEG pass starts from the same bytes whatever
        // became of the screenshot before it.
        writeFile(m_system + "Shot0001.bmp", bitmap);
        test::setModificationTime(m_system + "Shot0001.bmp", 1057332622);
        m_host.choices.format = format;
        m_observer.outcomes.clear();
        convertScreenshots(m_host.choices, &m_observer, options);
        ASSERT_EQ(m_observer.outcomes.size(), 1u);
        if (format == OutputFormat::Jxl) {
            EXPECT_EQ(m_observer.outcomes[0].result, ScreenshotResult::Failed);
            EXPECT_EQ(m_observer.outcomes[0].error,
                      "The picture is too large to convert in the memory allowed (4096 × 4096)");
            // A refusal must cost nothing: the screenshot is there byte for byte and no partial
            // result lies beside it.
            EXPECT_EQ(readFile(m_system + "Shot0001.bmp"), bitmap);
            EXPECT_EQ(listMatching(m_system, "*.jxl"), std::vector<std::string>{});
        } else {
            EXPECT_EQ(m_observer.outcomes[0].result, ScreenshotResult::Converted);
            const auto picture = test::djpeg(m_system + "Shot0001.jpg");
            // Ends the test here if the JPEG could not be decoded, since the next line reaches
            // into the picture.
            ASSERT_TRUE(picture);
            EXPECT_EQ(picture->width, 4096u);
        }
    }
}

TEST_F(ConversionRun, ModeZeroNumbersBesideAnExistingJpeg) {
    addBitmap("Shot0001.bmp");
    writeFile(m_system + "Shot0001.jpg", "older jpeg");
    run();
    EXPECT_EQ(entryNames(m_system), (std::set<std::string>{"Shot0001.jpg", "Shot0001_1.jpg"}));
    EXPECT_EQ(readFile(m_system + "Shot0001.jpg"), "older jpeg");
    EXPECT_TRUE(test::isJpeg(m_system + "Shot0001_1.jpg"));
    EXPECT_EQ(m_observer.statusTexts,
              (std::vector<std::string>{"Converting 1 of 1 files.", "Converted 1 of 1 files."}));
    ASSERT_EQ(m_observer.outcomes.size(), 1u);
    EXPECT_EQ(m_observer.outcomes[0].result, ScreenshotResult::Converted);
    // Paths as they stand on disk, whatever the spelling given.
    EXPECT_EQ(m_observer.outcomes[0].source, m_root / "UT2003/System/Shot0001.bmp");
    EXPECT_EQ(m_observer.outcomes[0].target, m_root / "UT2003/System/Shot0001_1.jpg");
}

TEST_F(ConversionRun, TimestampNamesInEveryMode) {
    // Also covers numbers outside 0 to 2: conversionModeAt(-1) behaves like 1 and makes a JPEG in
    // the destination, while 7 behaves like 2 and moves the bitmap.
    struct Case {
        int mode;
        std::string folder;
        std::string expected;
    } const cases[] = {
        {0, m_system, "07-04-2003_153022.jpg"}, {1, m_dest, "07-04-2003_153022.jpg"},
        {-1, m_dest, "07-04-2003_153022.jpg"},  {2, m_dest, "07-04-2003_153022.bmp"},
        {7, m_dest, "07-04-2003_153022.bmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        addBitmap("Shot0001.bmp");
        // A taken plain name has no effect on the final timestamp name.
        writeFile(c.folder + "Shot0001.jpg", "older");
        m_host.choices.mode = conversionModeAt(c.mode);
        m_host.choices.rename = true;
        run();
        std::set<std::string> expected{"Shot0001.jpg", c.expected};
        EXPECT_EQ(entryNames(c.folder), expected);
        EXPECT_FALSE(exists(m_system + "Shot0001.bmp"));
        EXPECT_EQ(readFile(c.folder + "Shot0001.jpg"), "older");
        // Modes -1, 0 and 1 convert, so only the kind of file is checked; 2 and 7 move, so the
        // bytes must be the very same.
        if (c.mode < 2) {
            EXPECT_TRUE(test::isJpeg(c.folder + c.expected));
        } else {
            EXPECT_EQ(readFile(c.folder + c.expected), test::tinyBitmap());
        }
        // Three of the rows after the first share the name 07-04-2003_153022 in one folder with
        // another row, so a result left behind would make a later one come out numbered _1.
        std::filesystem::remove(c.folder + c.expected);
        std::filesystem::remove(c.folder + "Shot0001.jpg");
    }
}

// Screenshots taken in the same second get their numbers in the order of their own names, whatever
// order the folder lists them in.
TEST_F(ConversionRun, SameSecondIsNamedInNameOrder) {
    // Created out of order and in mixed case, so that neither the order of creation nor a plain
    // byte order gives the expected result.
    for (const char* name :
         {"Shot0005.bmp", "shot0003.bmp", "Shot0001.bmp", "SHOT0004.bmp", "Shot0002.bmp"}) {
        addBitmap(name);
    }
    for (const int mode : {0, 2}) {
        SCOPED_TRACE(mode);
        m_host.choices.mode = conversionModeAt(mode);
        m_host.choices.rename = true;
        m_observer.outcomes.clear();
        run();
        ASSERT_EQ(m_observer.outcomes.size(), 5u);
        const std::string ext = mode == 0 ? ".jpg" : ".bmp";
        // The order ignores case. By bytes, SHOT0004 would come first and shot0003 last, and the
        // numbers would follow that instead.
        const std::vector<std::string> names{"Shot0001", "Shot0002", "shot0003", "SHOT0004",
                                             "Shot0005"};
        for (std::size_t i = 0; i < names.size(); ++i) {
            // The first name is plain and the numbers start at 1 with the second: SHOT0004.bmp, at
            // index 3, becomes 07-04-2003_153022_3.jpg.
            const std::string suffix = i == 0 ? "" : "_" + std::to_string(i);
            EXPECT_EQ(namePart(m_observer.outcomes[i].source), names[i] + ".bmp");
            EXPECT_EQ(namePart(m_observer.outcomes[i].target), "07-04-2003_153022" + suffix + ext);
        }
        // The converting pass used up the bitmaps, so the folder is emptied and filled again in
        // the same shuffled order for the move. The move is the last pass and needs no refill.
        if (mode == 0) {
            for (const std::string& name : test::entryNames(m_system)) {
                std::filesystem::remove(m_system + name);
            }
            for (const char* name :
                 {"Shot0005.bmp", "shot0003.bmp", "Shot0001.bmp", "SHOT0004.bmp", "Shot0002.bmp"}) {
                addBitmap(name);
            }
        }
    }
}

// Timestamp names for the rename choice go in steps of two seconds, rounded down. The times
// 15:30:22 and 15:30:23 therefore share 153022 and the second is numbered, while 15:30:24 gets a
// name of its own. A move leaves the extension as it was, so .BMP stays in capitals.
TEST_F(ConversionRun, MoveModeSameStepGetsANumberAndKeepsExtensionCase) {
    addBitmap("Shot0001.bmp", kJuly2003Local);
    addBitmap("Shot0002.bmp", kJuly2003Local + 1);
    addBitmap("SHOT0003.BMP", kJuly2003Local + 2);
    m_host.choices.mode = conversionModeAt(2);
    m_host.choices.rename = true;
    run();
    EXPECT_EQ(entryNames(m_dest),
              (std::set<std::string>{"07-04-2003_153022.bmp", "07-04-2003_153022_1.bmp",
                                     "07-04-2003_153024.BMP"}));
    EXPECT_TRUE(entryNames(m_system).empty());
    for (const ScreenshotOutcome& outcome : m_observer.outcomes) {
        EXPECT_EQ(outcome.result, ScreenshotResult::Moved) << outcome.source;
    }
}

// A screenshot dated before 1980 has no timestamp name: renamed, it keeps its own name (not a
// hidden file named after its extension), in every mode, and the next one under that name is
// numbered as usual.
TEST_F(ConversionRun, WithoutATimestampARenamedResultKeepsItsOwnName) {
    // 100 seconds short of 1 January 1980, that is 23:58:20 on 31 December 1979 in local time,
    // just before the first date that has a timestamp name.
    const std::int64_t before1980 = 315532700;
    struct Case {
        int mode;
        std::string folder;
        std::set<std::string> expected;
    } const cases[] = {
        {2, m_dest, {"Shot0001.bmp", "Shot0002.bmp", "Shot0002_1.bmp"}},
        {0, m_system, {"Shot0001.jpg", "Shot0002.jpg", "Shot0002_1.jpg"}},
        {1, m_dest, {"Shot0001.jpg", "Shot0002.jpg", "Shot0002_1.jpg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // A set is sorted, and "." sorts before "_", so the second entry is the plain Shot0002
        // name. Taking it beforehand forces the second screenshot to Shot0002_1, while Shot0001
        // stays free.
        writeFile(c.folder + *std::next(c.expected.begin()), "already there");
        addBitmap("Shot0001.bmp", before1980);
        addBitmap("Shot0002.bmp", before1980);
        m_host.choices.mode = conversionModeAt(c.mode);
        m_host.choices.rename = true;
        run();
        EXPECT_EQ(entryNames(c.folder), c.expected);
        for (const std::string& name : c.expected) {
            std::filesystem::remove(c.folder + name);
        }
    }
}

// A failure in the middle does not end the run: the screenshots before and after it are converted,
// the closing text counts the failure, and no half-made Shot0002.jpg is left in the destination.
TEST_F(ConversionRun, UnreadableBitmapStaysAndLeavesNoJpeg) {
    addBitmap("Shot0001.bmp");
    writeFile(m_system + "Shot0002.bmp", "BM not a bitmap at all");
    addBitmap("Shot0003.bmp");
    m_host.choices.mode = conversionModeAt(1);
    run();
    EXPECT_EQ(m_observer.statusTexts.back(), "Converted 2 of 3 files; 1 failed.");
    EXPECT_EQ(entryNames(m_system), std::set<std::string>{"Shot0002.bmp"});
    EXPECT_EQ(entryNames(m_dest), (std::set<std::string>{"Shot0001.jpg", "Shot0003.jpg"}));
    ASSERT_EQ(m_observer.outcomes.size(), 3u);
    for (const ScreenshotOutcome& outcome : m_observer.outcomes) {
        // A screenshot still on disk after the run is the one that failed. Result and error text
        // must agree with that: an error is given exactly when the bitmap stayed.
        const bool bad = fileExists(outcome.source);
        EXPECT_EQ(outcome.result, bad ? ScreenshotResult::Failed : ScreenshotResult::Converted);
        EXPECT_EQ(outcome.error.empty(), !bad) << outcome.error;
    }
}

// The destination is not made on the way. The two runs add up in the observer, so outcome 0
// belongs to the conversion, reported as Failed, and outcome 1 to the move, reported as Kept with
// a reason.
TEST_F(ConversionRun, MissingDestinationKeepsEveryBitmap) {
    addBitmap("Shot0001.bmp");
    for (int mode : {1, 2}) {
        m_host.choices.mode = conversionModeAt(mode);
        m_host.choices.destination = m_root / "NoSuchFolder";
        run();
        EXPECT_EQ(entryNames(m_system), std::set<std::string>{"Shot0001.bmp"});
        EXPECT_FALSE(exists(m_root / "NoSuchFolder"));
    }
    ASSERT_EQ(m_observer.outcomes.size(), 2u);
    EXPECT_EQ(m_observer.outcomes[0].result, ScreenshotResult::Failed);
    EXPECT_EQ(m_observer.outcomes[1].result, ScreenshotResult::Kept);
    EXPECT_FALSE(m_observer.outcomes[1].error.empty());
}

// The name shotdir.bmp fits the screenshot pattern, and findFiles lists folders too, so the run
// does come across it. The inner folder shows that the contents survive as well as the folder
// itself.
TEST_F(ConversionRun, FolderMatchingThePatternIsNeverDeleted) {
    std::filesystem::create_directories(m_system + "shotdir.bmp/inner");
    for (int mode : {0, 1}) {
        m_host.choices.mode = conversionModeAt(mode);
        run();
        EXPECT_TRUE(std::filesystem::is_directory(m_system + "shotdir.bmp/inner"));
    }
    EXPECT_EQ(entryNames(m_system), std::set<std::string>{"shotdir.bmp"});
    EXPECT_TRUE(entryNames(m_dest).empty());
    m_host.choices.mode = conversionModeAt(2);  // the move takes the folder along
    run();
    EXPECT_TRUE(std::filesystem::is_directory(m_dest + "shotdir.bmp/inner"));
}

// The choices are taken when the run starts; what the user changes meanwhile holds for the next
// run.
TEST_F(ConversionRun, ChoicesAreTakenWhenTheRunStarts) {
    addBitmap("Shot0001.bmp");
    addBitmap("Shot0002.bmp");
    addBitmap("Shot0003.bmp");
    std::filesystem::create_directories(m_root / "Other");
    m_observer.onProgress = [&](int position) {
        // Progress for position 2 comes after the first screenshot is done and before the second
        // is begun, so a run that read the choices again would move the last two bitmaps to Other.
        if (position == 2) {
            m_host.choices.mode = conversionModeAt(2);
            m_host.choices.destination = m_root / "Other";
            m_host.choices.gameDirectory = m_root / "Elsewhere/";
        }
    };
    run();
    ASSERT_EQ(m_observer.outcomes.size(), 3u);
    for (const ScreenshotOutcome& outcome : m_observer.outcomes) {
        EXPECT_EQ(outcome.result, ScreenshotResult::Converted);
    }
    // The run works on its own copy and writes nothing back: the user's new text stands, still
    // without the trailing slash a run would add.
    EXPECT_EQ(m_host.choices.destination, m_root / "Other");
    EXPECT_TRUE(entryNames(m_root / "Other").empty());
    EXPECT_EQ(entryNames(m_system),
              (std::set<std::string>{"Shot0001.jpg", "Shot0002.jpg", "Shot0003.jpg"}));
}

// One run at a time works on a game's screenshots, in this program too: a run started while one
// goes on touches nothing.
TEST_F(ConversionRun, ARunStartedDuringARunFindsTheFolderBusy) {
    addBitmap("Shot0001.bmp");
    addBitmap("Shot0002.bmp");
    addBitmap("Shot0003.bmp");
    bool refused = false;
    // A separate observer, so that anything the refused run reported would not be mixed with the
    // outcomes of the outer one.
    RecordingObserver inner;
    m_observer.onProgress = [&](int position) {
        if (position == 1) {
            FakeWindow second;
            second.choices.gameDirectory = m_root / "UT2003";
            try {
                convertScreenshots(second.choices, &inner);
            } catch (const EFolderBusy&) {
                refused = true;
            }
        }
    };
    run();
    // Without this flag the test would also pass if the inner run were let in and happened to find
    // nothing to do.
    EXPECT_TRUE(refused);
    EXPECT_TRUE(inner.outcomes.empty());
    EXPECT_EQ(entryNames(m_system),
              (std::set<std::string>{"Shot0001.jpg", "Shot0002.jpg", "Shot0003.jpg"}));
    for (const ScreenshotOutcome& outcome : m_observer.outcomes) {
        EXPECT_EQ(outcome.result, ScreenshotResult::Converted);
    }
}

// A plain rename cannot cross from one file system to another, so the move has to get the file
// there some other way and must still respect names already taken.
TEST_F(ConversionRun, NeverWritesOverAFileOnAnotherFileSystem) {
    if (!std::filesystem::is_directory("/dev/shm")) {
        GTEST_SKIP() << "no second file system";
    }
    TempDir shm("/dev/shm");
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        addBitmap("Shot0001.bmp");
        // Both names are taken in each pass: mode 1 then has to make Shot0001_1.jpg and mode 2
        // Shot0001_1.bmp, which together with the two planted files gives the four names checked
        // at the end.
        writeFile(shm / "Shot0001.bmp", "mine");
        writeFile(shm / "Shot0001.jpg", "mine too");
        m_host.choices.mode = conversionModeAt(mode);
        m_host.choices.destination = shm.path();
        run();
        EXPECT_EQ(readFile(shm / "Shot0001.bmp"), "mine");
        EXPECT_EQ(readFile(shm / "Shot0001.jpg"), "mine too");
        EXPECT_FALSE(exists(m_system + "Shot0001.bmp"));
    }
    EXPECT_EQ(entryNames(shm.path()), (std::set<std::string>{"Shot0001.bmp", "Shot0001.jpg",
                                                             "Shot0001_1.bmp", "Shot0001_1.jpg"}));
    EXPECT_EQ(readFile(shm / "Shot0001_1.bmp"), test::tinyBitmap());
}

// What the observer throws is not booked as a failed screenshot but passes through to the caller.
// The run stops where it stood: one outcome is recorded, and the last text is the one for position
// 2, with no closing count after it.
TEST_F(ConversionRun, ErrorOutsideTheBitmapStepsEndsTheRun) {
    addBitmap("Shot0001.bmp");
    addBitmap("Shot0002.bmp");
    m_observer.onProgress = [](int position) {
        if (position == 2) {
            throw std::bad_alloc();
        }
    };
    EXPECT_THROW(run(), std::bad_alloc);
    EXPECT_EQ(m_observer.statusTexts.back(), "Converting 2 of 2 files.");
    EXPECT_EQ(m_observer.outcomes.size(), 1u);
}

// While another program's run holds the game folder, a run touches nothing and says so.
TEST_F(ConversionRun, AnotherProgramsRunKeepsThisOneOut) {
    addBitmap("Shot0001.bmp");
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        m_host.choices.mode = conversionModeAt(mode);
        // Lives for one turn of the loop, so the folder is free again once the loop is over and
        // the run after it can go ahead.
        const test::OtherProcessHoldsFolder other(m_system);
        // If the other process did not get hold of the folder, the run below would rightly go
        // ahead and the test would say nothing about the refusal.
        ASSERT_TRUE(other.held());
        try {
            run();
            ADD_FAILURE() << "the run went ahead";
        } catch (const EFolderBusy& error) {
            EXPECT_STREQ(error.what(), kAnotherRun);
        }
        EXPECT_EQ(entryNames(m_system), std::set<std::string>{"Shot0001.bmp"});
        EXPECT_TRUE(entryNames(m_dest).empty());
        EXPECT_TRUE(m_observer.outcomes.empty());
    }
    m_host.choices.mode = conversionModeAt(0);
    run();  // once the other is done
    EXPECT_EQ(entryNames(m_system), std::set<std::string>{"Shot0001.jpg"});
}

// A link named like a screenshot is never moved (it would point elsewhere or nowhere); the JPEG
// modes convert the picture it leads to and remove only the link.
TEST_F(ConversionRun, LinkNamedLikeAScreenshot) {
    TempDir elsewhere;
    writeFile(elsewhere / "picture.bmp", test::tinyBitmap());
    ASSERT_EQ(symlink((elsewhere / "picture.bmp").c_str(), (m_system + "Shot0001.bmp").c_str()), 0);
    // The move goes first because it leaves the link in place for the conversion that follows.
    m_host.choices.mode = conversionModeAt(2);
    run();
    ASSERT_EQ(m_observer.outcomes.size(), 1u);
    EXPECT_EQ(m_observer.outcomes[0].result, ScreenshotResult::Kept);
    EXPECT_NE(m_observer.outcomes[0].error.find("symbolic link"), std::string::npos);
    EXPECT_TRUE(entryNames(m_dest).empty());

    m_host.choices.mode = conversionModeAt(1);
    run();
    // The last outcome is taken, since the first one still belongs to the move.
    EXPECT_EQ(m_observer.outcomes.back().result, ScreenshotResult::Converted);
    EXPECT_TRUE(entryNames(m_system).empty());
    EXPECT_TRUE(test::isJpeg(m_dest + "Shot0001.jpg"));
    EXPECT_EQ(readFile(elsewhere / "picture.bmp"), test::tinyBitmap());
}

// A bitmap whose header gives it no width or height but that holds pixel data would come out as
// an empty JPEG: it stays. An empty bitmap (no bytes at all) still gives an empty JPEG.
TEST_F(ConversionRun, PixelDataIsNeverDeletedForAnEmptyJpeg) {
    std::string noWidth = test::tinyBitmap();
    // The width is the four bytes at offset 18 of a bitmap file: 14 bytes of file header, then the
    // 4-byte size of the info header. Zeroing them leaves the pixel data in place under a header
    // that claims no width.
    noWidth.replace(18, 4, std::string(4, '\0'));
    writeFile(m_system + "Shot0001.bmp", noWidth);
    writeFile(m_system + "Shot0002.bmp", "");
    test::setModificationTime(m_system + "Shot0002.bmp", test::utcForLocal(kJuly2003Local));
    run();
    ASSERT_EQ(m_observer.outcomes.size(), 2u);
    for (const ScreenshotOutcome& outcome : m_observer.outcomes) {
        SCOPED_TRACE(outcome.source);
        // Told apart by name, so the check does not depend on the order of the outcomes.
        const bool empty = namePart(outcome.source) == "Shot0002.bmp";
        EXPECT_EQ(outcome.result, empty ? ScreenshotResult::Converted : ScreenshotResult::Kept);
    }
    EXPECT_EQ(entryNames(m_system), (std::set<std::string>{"Shot0001.bmp", "Shot0002.jpg"}));
    EXPECT_EQ(readFile(m_system + "Shot0001.bmp"), noWidth);
}

}  // namespace
}  // namespace pelliwick
