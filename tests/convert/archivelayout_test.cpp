// Results laid out by a name template under the destination, originals kept beside them, and a
// run that only says what it would do.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "base/exceptions.h"
#include "convert/conversionrun.h"
#include "support/bitmapbuilder.h"
#include "support/clocks.h"
#include "support/files.h"
#include "support/jpegtools.h"
#include "support/recordingobserver.h"
#include "support/tempdir.h"

namespace pelliwick {
namespace {

using test::exists;
using test::kJuly2003Local;
using test::readFile;
using test::RecordingObserver;
using test::TempDir;
using test::writeFile;

constexpr const char* kByGameAndTime = "{game}/%Y/%m/%Y-%m-%d_%H%M%S";

// The files under `root`, by their paths from there.
std::set<std::string> filesUnder(const std::string& root) {
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_directory()) {
            files.insert(std::filesystem::relative(entry.path(), root).string());
        }
    }
    return files;
}

class ArchiveLayout : public ::testing::Test {
protected:
    ArchiveLayout() {
        std::filesystem::create_directories(m_system);
        std::filesystem::create_directories(m_dest);
        m_choices.gameDirectory = m_root / "UT2003";
        m_choices.destination = m_root / "Shots";
        m_choices.mode = ConversionMode::ToDestination;
        m_choices.nameTemplate = kByGameAndTime;
    }

    void addBitmap(const std::string& name, std::int64_t localTime = kJuly2003Local) {
        writeFile(m_system + name, test::tinyBitmap());
        test::setModificationTime(m_system + name, test::utcForLocal(localTime));
    }
    RunSummary run(RunOptions options = {}) {
        return convertScreenshots(m_choices, &m_observer, options);
    }

    TempDir m_root;
    std::string m_system = m_root / "UT2003/System/";
    std::string m_dest = m_root / "Shots/";
    Choices m_choices;
    RecordingObserver m_observer;
};

// By game and time, in both modes that use the destination; two screenshots of one second are
// numbered in name order, a move keeps the screenshot's own extension, and every result bears its
// screenshot's time while the folders made bear the time they were made.
TEST_F(ArchiveLayout, ResultsAreLaidOutByGameAndTime) {
    for (const ConversionMode mode : {ConversionMode::ToDestination, ConversionMode::Move}) {
        const bool moving = mode == ConversionMode::Move;
        SCOPED_TRACE(moving ? "move" : "convert");
        std::filesystem::remove_all(m_dest);
        std::filesystem::create_directories(m_dest);
        addBitmap("Shot0001.bmp");
        addBitmap("Shot0002.bmp");
        addBitmap("Shot0003.bmp", kJuly2003Local + 1);  // an odd second is kept as it is
        m_choices.mode = mode;
        const std::int64_t before = std::time(nullptr);
        run();
        const std::string ext = moving ? ".bmp" : ".jpg";
        const std::string month = "Unreal Tournament 2003/2003/07/";
        EXPECT_EQ(filesUnder(m_dest), (std::set<std::string>{month + "2003-07-04_153022" + ext,
                                                             month + "2003-07-04_153022_1" + ext,
                                                             month + "2003-07-04_153023" + ext}));
        EXPECT_TRUE(test::entryNames(m_system).empty());
        if (!moving) {
            EXPECT_TRUE(test::isJpeg(m_dest + month + "2003-07-04_153022_1.jpg"));
        }
        EXPECT_EQ(test::modificationTime(m_dest + month + "2003-07-04_153023" + ext),
                  test::utcForLocal(kJuly2003Local + 1));
        EXPECT_GE(test::modificationTime(m_dest + "Unreal Tournament 2003"), before);
        ASSERT_EQ(m_observer.outcomes.size(), 3u);
        EXPECT_EQ(m_observer.outcomes[1].target, m_dest + month + "2003-07-04_153022_1" + ext);
        m_observer.outcomes.clear();
    }
}

// A folder already there is found whatever its letter case, and a taken name is numbered whatever
// its case; {name} and %% come through; the rename choice gives way to the template, and beside
// the screenshots the template goes unused.
TEST_F(ArchiveLayout, FoldersAndNamesAreFoundIgnoringCase) {
    std::filesystem::create_directories(m_dest + "unreal tournament 2003");
    writeFile(m_dest + "unreal tournament 2003/SHOT0001 100%.JPG", "older");
    m_choices.nameTemplate = "{game}/{name} 100%%";
    m_choices.rename = true;
    addBitmap("Shot0001.bmp");
    run();
    EXPECT_EQ(filesUnder(m_dest),
              (std::set<std::string>{"unreal tournament 2003/SHOT0001 100%.JPG",
                                     "unreal tournament 2003/Shot0001 100%_1.jpg"}));
    EXPECT_EQ(readFile(m_dest + "unreal tournament 2003/SHOT0001 100%.JPG"), "older");

    m_choices.mode = ConversionMode::Here;
    addBitmap("Shot0002.bmp");
    run();
    EXPECT_TRUE(exists(m_system + "07-04-2003_153022.jpg"));
}

// A link where a folder of the template goes, to a folder or to nothing, and a file there,
// redirect nothing: that screenshot stays, told why, and the screenshot beside it whose folder is
// sound is converted.
TEST_F(ArchiveLayout, ALinkWhereAFolderGoesRedirectsNothing) {
    const std::string elsewhere = m_root / "elsewhere/";
    std::filesystem::create_directories(elsewhere);
    struct Case {
        const char* what;
        std::function<void(const std::string&)> plant;
    } const cases[] = {
        {"a link to a folder",
         [&](const std::string& at) { std::filesystem::create_directory_symlink(elsewhere, at); }},
        {"a dangling link",
         [&](const std::string& at) { std::filesystem::create_symlink(m_root / "nothing", at); }},
        {"a file", [&](const std::string& at) { writeFile(at, "mine"); }},
    };
    m_choices.nameTemplate = "{game}/%Y/%m%d/{name}";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(m_dest);
        std::filesystem::create_directories(m_dest + "Unreal Tournament 2003/2003");
        c.plant(m_dest + "Unreal Tournament 2003/2003/0704");
        addBitmap("Shot0001.bmp");
        addBitmap("Shot0002.bmp", kJuly2003Local + 86400);  // 5 July: a folder of its own
        m_observer.outcomes.clear();
        for (const ConversionMode mode : {ConversionMode::ToDestination, ConversionMode::Move}) {
            m_choices.mode = mode;
            const auto planted = test::treeListing(m_root / "elsewhere");
            run();
            EXPECT_EQ(readFile(m_system + "Shot0001.bmp"), test::tinyBitmap());
            EXPECT_EQ(test::treeListing(m_root / "elsewhere"), planted);
            ASSERT_FALSE(m_observer.outcomes.empty());
            EXPECT_EQ(m_observer.outcomes.front().result, ScreenshotResult::Kept);
            EXPECT_NE(m_observer.outcomes.front().error.find("/2003/0704 goes"), std::string::npos)
                << m_observer.outcomes.front().error;
        }
        EXPECT_EQ(filesUnder(m_dest + "Unreal Tournament 2003/2003/0705"),
                  (std::set<std::string>{"Shot0002.jpg"}));
        std::filesystem::remove(m_system + "Shot0001.bmp");
    }
}

// A template that is refused stops the run before it touches anything, in the modes that use it;
// beside the screenshots it goes unused.
TEST_F(ArchiveLayout, ATemplateThatCouldLeaveTheDestinationIsRefusedUpFront) {
    addBitmap("Shot0001.bmp");
    const auto before = test::treeListing(m_root.path());
    for (const char* text : {"../out/%Y", "/tmp/x/%Y", "a/../../%Y", "a//b", "{nope}"}) {
        SCOPED_TRACE(text);
        m_choices.nameTemplate = text;
        for (const ConversionMode mode : {ConversionMode::ToDestination, ConversionMode::Move}) {
            m_choices.mode = mode;
            EXPECT_THROW(refuseHarmfulChoices(m_choices), ERefusedChoice);
            EXPECT_THROW(run(), ERefusedChoice);
        }
        EXPECT_EQ(test::treeListing(m_root.path()), before);
    }
    m_choices.mode = ConversionMode::Here;
    EXPECT_NO_THROW(refuseHarmfulChoices(m_choices));
}

// A template that leads back among the game's own folders never makes a result a screenshot
// again: moved into "System", or made a PNG in a "Screenshots" folder it would make, a screenshot
// stays, and no folder is made for it.
TEST_F(ArchiveLayout, ATemplateNeverPutsResultsAmongTheScreenshots) {
    m_choices.destination = m_root / "UT2003";
    struct Case {
        ConversionMode mode;
        OutputFormat format;
        const char* nameTemplate;
    } const cases[] = {
        {ConversionMode::Move, OutputFormat::Jpeg, "System/{name}"},
        {ConversionMode::ToDestination, OutputFormat::Png, "system/screenshots/{name}"},
        {ConversionMode::Move, OutputFormat::Jpeg, "System/ScreenShots/{name}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nameTemplate);
        addBitmap("Shot0001.bmp");
        m_choices.mode = c.mode;
        m_choices.format = c.format;
        m_choices.nameTemplate = c.nameTemplate;
        const auto before = test::treeListing(m_root.path());
        for (const bool dryRun : {true, false}) {
            m_observer.outcomes.clear();
            run({.dryRun = dryRun});
            EXPECT_EQ(test::treeListing(m_root.path()), before);
            ASSERT_EQ(m_observer.outcomes.size(), 1u);
            EXPECT_EQ(m_observer.outcomes[0].result, ScreenshotResult::Kept);
        }
    }
}

// Kept originals: each screenshot lies beside its result under the result's name (numbered with
// it) and its own extension, byte for byte, with its own time, and nothing is deleted.
TEST_F(ArchiveLayout, AnOriginalKeptLiesBesideItsResult) {
    m_choices.keepOriginal = true;
    m_choices.nameTemplate = "{game}/%Y-%m-%d";
    addBitmap("Shot0001.bmp");
    addBitmap("Shot0002.bmp");
    writeFile(m_dest + "Shot0009.bmp", "mine");  // flat: a name taken beside a plain result
    run();
    const std::string day = "Unreal Tournament 2003/";
    EXPECT_EQ(filesUnder(m_dest),
              (std::set<std::string>{"Shot0009.bmp", day + "2003-07-04.jpg", day + "2003-07-04.bmp",
                                     day + "2003-07-04_1.jpg", day + "2003-07-04_1.bmp"}));
    EXPECT_EQ(readFile(m_dest + day + "2003-07-04_1.bmp"), test::tinyBitmap());
    EXPECT_EQ(test::modificationTime(m_dest + day + "2003-07-04_1.bmp"),
              test::utcForLocal(kJuly2003Local));
    EXPECT_TRUE(test::entryNames(m_system).empty());
    EXPECT_EQ(m_observer.outcomes.at(1).kept, m_dest + day + "2003-07-04_1.bmp");

    // Without a template, beside its flat result; an original already standing under the name is
    // never written over.
    m_choices.nameTemplate.clear();
    addBitmap("Shot0009.bmp");
    run();
    EXPECT_EQ(readFile(m_dest + "Shot0009.bmp"), "mine");
    EXPECT_TRUE(test::isJpeg(m_dest + "Shot0009.jpg"));
    EXPECT_EQ(readFile(m_dest + "Shot0009_1.bmp"), test::tinyBitmap());

    // A move keeps every screenshot as it is; beside the screenshots nothing is kept.
    m_choices.mode = ConversionMode::Here;
    addBitmap("Shot0003.bmp");
    run();
    EXPECT_EQ(test::entryNames(m_system), (std::set<std::string>{"Shot0003.jpg"}));
}

// The destination among the game's own folders would keep each original where the next run takes
// it again: that screenshot stays, and nothing is converted.
TEST_F(ArchiveLayout, AnOriginalIsNeverKeptAmongTheScreenshots) {
    m_choices.keepOriginal = true;
    m_choices.nameTemplate.clear();
    m_choices.destination = m_system;
    addBitmap("Shot0001.bmp");
    run();
    EXPECT_EQ(test::entryNames(m_system), (std::set<std::string>{"Shot0001.bmp"}));
    ASSERT_EQ(m_observer.outcomes.size(), 1u);
    EXPECT_EQ(m_observer.outcomes[0].result, ScreenshotResult::Kept);
}

// A dry run says what each screenshot would become, numbered as the run would number it, and
// changes nothing: no folder made, no journal, every file as it was.
TEST_F(ArchiveLayout, ADryRunSaysWhatWouldBecomeOfEachAndChangesNothing) {
    addBitmap("Shot0001.bmp");
    addBitmap("Shot0002.bmp");
    writeFile(m_system + "Shot0003.bmp", "not a picture");  // read by the run, not by a dry run
    std::filesystem::create_directories(m_dest + "Unreal Tournament 2003/2003/07");
    writeFile(m_dest + "Unreal Tournament 2003/2003/07/2003-07-04_153022.JPG", "older");
    m_choices.keepOriginal = true;
    const auto before = test::treeListing(m_root.path());
    const RunSummary summary = run({.dryRun = true});
    EXPECT_EQ(test::treeListing(m_root.path()), before);
    ASSERT_EQ(m_observer.outcomes.size(), 3u);
    const std::string month = m_dest + "Unreal Tournament 2003/2003/07/";
    EXPECT_EQ(m_observer.outcomes[0].target, month + "2003-07-04_153022_1.jpg");
    EXPECT_EQ(m_observer.outcomes[0].kept, month + "2003-07-04_153022_1.bmp");
    EXPECT_EQ(m_observer.outcomes[1].target, month + "2003-07-04_153022_2.jpg");
    EXPECT_EQ(m_observer.outcomes[0].result, ScreenshotResult::Converted);
    EXPECT_EQ(summary.converted, 3u);

    // What the run then does is what it said.
    m_observer.outcomes.clear();
    run();
    EXPECT_TRUE(exists(month + "2003-07-04_153022_1.jpg"));
    EXPECT_TRUE(exists(month + "2003-07-04_153022_2.bmp"));

    // Folders not there yet, and a screenshot whose folder could not be had.
    m_choices.mode = ConversionMode::Move;
    m_choices.nameTemplate = "{game}/new/{name}";
    addBitmap("Shot0004.bmp");
    writeFile(m_dest + "Unreal Tournament 2003/new", "a file");
    m_observer.outcomes.clear();
    const auto again = test::treeListing(m_root.path());
    run({.dryRun = true});
    EXPECT_EQ(test::treeListing(m_root.path()), again);
    ASSERT_EQ(m_observer.outcomes.size(), 2u);  // Shot0003 failed and stays; Shot0004
    EXPECT_EQ(m_observer.outcomes[1].result, ScreenshotResult::Kept);
    EXPECT_NE(m_observer.outcomes[1].error.find("A file stands"), std::string::npos);
    m_choices.nameTemplate = "{game}/new2/{name}";
    m_observer.outcomes.clear();
    run({.dryRun = true});
    EXPECT_EQ(m_observer.outcomes[1].target, m_dest + "Unreal Tournament 2003/new2/Shot0004.bmp");
    EXPECT_EQ(m_observer.outcomes[1].result, ScreenshotResult::Moved);
}

}  // namespace
}  // namespace pelliwick
