// Faults during the commit of one screenshot's result: the game saving a new screenshot under the
// same name at each step, or writing it again in place before its result is named, the destination
// swapped for a link mid-run, and moves into the game's own folders. The new picture always stays,
// the old one has exactly one result (none once the game wrote over it), nothing lands outside the
// destination the run started with, and a refused move touches nothing.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

#include <filesystem>
#include <set>

#include "base/asciicase.h"
#include "base/exceptions.h"
#include "base/pathterms.h"
#include "choices/outputformat.h"
#include "faults/faultsupport.h"
#include "os/uniquefd.h"
#include "picture/pictureconverter.h"

namespace pelliwick::test {
namespace {

// The old picture is 40 pixels wide, the new one 41: a result tells whose it is.
constexpr std::uint32_t kOldWidth = 40;
constexpr std::uint32_t kNewWidth = 41;

struct Mode {
    const char* name;
    int mode;
    bool across;  // the destination on another file system (/dev/shm)
};
const Mode kModes[] = {{"here", 0, false}, {"dest", 1, false}, {"moveAcross", 2, true}};
const CommitStep kSteps[] = {CommitStep::BeforeNaming, CommitStep::Named, CommitStep::Flushed,
                             CommitStep::BeforeTakingAway, CommitStep::TakenAway};

// Does what a game does to the screenshot, once, when the commit reaches one step.
class ActsOnce : public CommitProbe {
public:
    using Act = std::function<void(const std::string& screenshot)>;
    ActsOnce(CommitStep at, Act act) : m_at(at), m_act(std::move(act)) {}
    void reached(CommitStep step, const std::string& screenshot) override {
        if (step != m_at || done) {
            return;
        }
        done = true;
        m_act(screenshot);
    }
    bool done = false;

private:
    CommitStep m_at;
    Act m_act;
};

// Renames a new picture over the screenshot's name, as a game saving again under the same name
// would.
ActsOnce::Act replacingWith(std::string newPicture) {
    return [newPicture = std::move(newPicture)](const std::string& screenshot) {
        const std::string temporary = folderPart(screenshot) + "new.tmp";
        writeFile(temporary, newPicture);
        ASSERT_EQ(rename(temporary.c_str(), screenshot.c_str()), 0);
    };
}

// Truncates the screenshot and writes another picture through the same file, as a game saving
// again over its own file would.
ActsOnce::Act rewritingWith(std::string newPicture) {
    return [newPicture = std::move(newPicture)](const std::string& screenshot) {
        const int fd = open(screenshot.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(write(fd, newPicture.data(), newPicture.size()),
                  static_cast<ssize_t>(newPicture.size()));
        close(fd);
    };
}

class CommitFaults : public ::testing::TestWithParam<Mode> {
protected:
    void SetUp() override {
        if (GetParam().across && !folderExists("/dev/shm")) {
            GTEST_SKIP() << "no second file system";
        }
        std::filesystem::create_directories(work / "game/System");
    }
    std::string system() const { return work / "game/System/"; }
    std::string results() const { return GetParam().mode == 0 ? system() : destination.path(); }

    // The game's folder and the destination emptied, for the next step's trial.
    void emptyFolders() const {
        for (const std::string& folder : {system(), destination.path()}) {
            for (const std::string& name : listMatching(folder, "*")) {
                std::filesystem::remove_all(folder + name);
            }
        }
    }
    // A window whose choices run this mode over the game and the destination.
    FakeWindow window() const {
        FakeWindow host;
        host.choices.gameDirectory = work / "game";
        host.choices.destination = destination.path();
        host.choices.mode = conversionModeAt(GetParam().mode);
        return host;
    }

    // How many results each picture has in the result folder: [old, new].
    std::pair<int, int> resultsOf() const {
        int old = 0;
        int fresh = 0;
        for (const std::string& name : listMatching(results(), "*")) {
            if (name.starts_with(".") || !std::filesystem::is_regular_file(results() + name)) {
                continue;
            }
            std::uint32_t width = 0;
            if (GetParam().mode == 2) {
                const std::string bytes = readFile(results() + name);
                width = bytes == m_old ? kOldWidth : bytes == m_new ? kNewWidth : 0;
            } else if (name.ends_with(".jpg")) {
                const auto picture = djpeg(results() + name);
                width = picture ? picture->width : 0;
            }
            old += width == kOldWidth ? 1 : 0;
            fresh += width == kNewWidth ? 1 : 0;
        }
        return {old, fresh};
    }

    TempDir work;
    TempDir destination{GetParam().across ? "/dev/shm" : "/tmp"};
    const std::string m_old = noiseBitmap(kOldWidth, 30, 1);
    const std::string m_new = noiseBitmap(kNewWidth, 30, 2);
};

TEST_P(CommitFaults, ANewScreenshotUnderTheSameNameAtEachStepStays) {
    for (const CommitStep step : kSteps) {
        SCOPED_TRACE(static_cast<int>(step));
        emptyFolders();
        writeFile(system() + "Shot0001.bmp", m_old);
        FakeWindow host = window();
        ActsOnce replacer(step, replacingWith(m_new));
        RecordingObserver observer;
        RunOptions options;
        options.probe = &replacer;
        convertScreenshots(host.choices, &observer, options);
        ASSERT_TRUE(replacer.done);
        ASSERT_EQ(observer.outcomes.size(), 1u);

        // The new picture stays as it is, under its name or the next free one.
        int newPictures = 0;
        for (const std::string& name : listMatching(system(), "shot0001*.bmp")) {
            newPictures += readFile(system() + name) == m_new ? 1 : 0;
        }
        EXPECT_EQ(newPictures, 1) << "the new screenshot is gone";
        // Before the taking away, the file under the name is not the one read and stays, kept;
        // after it, the one read is gone as converted and the new one waits for the next run.
        const ScreenshotResult expected = step != CommitStep::TakenAway ? ScreenshotResult::Kept
                                          : GetParam().mode == 2        ? ScreenshotResult::Moved
                                                                 : ScreenshotResult::Converted;
        EXPECT_EQ(observer.outcomes[0].result, expected) << observer.outcomes[0].error;
        // The old one has exactly its one result, and nothing is left under a private name.
        EXPECT_EQ(resultsOf(), std::make_pair(1, 0));
        EXPECT_TRUE(listMatching(system(), ".pelliwick-*").empty());
    }
}

// Another program takes the next screenshot's result name, in another letter case, at one step of
// the commit before it, as a second converter or a file manager would.
class NameTaker : public CommitProbe {
public:
    NameTaker(CommitStep at, std::string path) : m_at(at), m_path(std::move(path)) {}
    void reached(CommitStep step, const std::string& screenshot) override {
        if (step == m_at && !done && screenshot.ends_with("Shot0194.bmp")) {
            done = true;
            writeFile(m_path, "theirs");
        }
    }
    bool done = false;

private:
    CommitStep m_at;
    std::string m_path;
};

// Whatever the commit was doing when the other name came, it counts as taken: the result takes
// the next number, and no two names in the folder are one ignoring case.
TEST_P(CommitFaults, ANameTakenInAnotherCaseDuringTheCommitBeforeStaysTaken) {
    const bool move = GetParam().mode == 2;
    for (const CommitStep step : kSteps) {
        SCOPED_TRACE(static_cast<int>(step));
        emptyFolders();
        writeFile(system() + "Shot0194.bmp", m_old);
        writeFile(system() + "Shot0195.bmp", m_old);
        FakeWindow host = window();
        NameTaker taker(step, results() + (move ? "SHOT0195.BMP" : "SHOT0195.JPG"));
        RecordingObserver observer;
        RunOptions options;
        options.probe = &taker;
        convertScreenshots(host.choices, &observer, options);
        ASSERT_TRUE(taker.done);
        ASSERT_EQ(observer.outcomes.size(), 2u);
        EXPECT_EQ(observer.outcomes[1].target,
                  results() + (move ? "Shot0195_1.bmp" : "Shot0195_1.jpg"));
        std::set<std::string> folded;
        for (const std::string& name : listMatching(results(), "*")) {
            EXPECT_TRUE(folded.insert(lowerAscii(name)).second) << name << " stands twice";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EachMode, CommitFaults, ::testing::ValuesIn(kModes),
                         [](const ::testing::TestParamInfo<Mode>& param) {
                             return std::string(param.param.name);
                         });

// The picture a bitmap gives as a PNG screenshot, made by the converter from the bitmap.
std::string pngOf(const TempDir& scratch, const std::string& bitmap) {
    writeFile(scratch / "picture.bmp", bitmap);
    const UniqueFd fd(open((scratch / "picture.bmp").c_str(), O_RDONLY | O_CLOEXEC));
    PictureConverter converter;
    converter.setSourcePicture(scratch / "picture.bmp");
    EncodeOptions options;
    options.format = OutputFormat::Png;
    const std::vector<std::uint8_t> bytes = converter.encodePicture(fd.get(), options);
    return {bytes.begin(), bytes.end()};
}

// A screenshot rewritten in place after it was read and before its result is named: the result
// of what was read is dropped unnamed, the screenshot stays as the new picture, and the next run
// gives it exactly one result, the one the new picture alone gives.
TEST(RewrittenInPlace, NoResultIsNamedAndTheNextRunConvertsTheNewPicture) {
    TempDir scratch;
    const std::string oldBitmap = noiseBitmap(kOldWidth, 30, 1);
    const std::string newBitmap = noiseBitmap(kNewWidth, 30, 2);
    const struct {
        int mode;
        bool png;  // a PNG screenshot in System/Screenshots, else a bitmap in System
    } cases[] = {{0, false}, {1, false}, {0, true}, {1, true}};
    // One run over the game, the probe standing in for the game at the commit's steps.
    const auto runOnce = [](const std::string& game, const std::string& destination, int mode,
                            CommitProbe* probe) {
        FakeWindow host;
        host.choices.gameDirectory = game;
        host.choices.destination = destination;
        host.choices.mode = conversionModeAt(mode);
        RecordingObserver observer;
        RunOptions options;
        options.probe = probe;
        convertScreenshots(host.choices, &observer, options);
        return observer.outcomes;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.png ? "png" : "bmp") << ", mode " << c.mode);
        const std::string folder = c.png ? "game/System/Screenshots/" : "game/System/";
        const std::string name = c.png ? "Shot0001.png" : "Shot0001.bmp";
        const std::string oldPicture = c.png ? pngOf(scratch, oldBitmap) : oldBitmap;
        const std::string newPicture = c.png ? pngOf(scratch, newBitmap) : newBitmap;
        TempDir work;
        TempDir destination;
        std::filesystem::create_directories(work / folder);
        const std::string shot = work / (folder + name);
        const std::string results = c.mode == 0 ? folderPart(shot) : destination.path();
        writeFile(shot, oldPicture);
        struct stat before {};
        ASSERT_EQ(stat(shot.c_str(), &before), 0);

        ActsOnce rewriter(CommitStep::BeforeNaming, rewritingWith(newPicture));
        auto outcomes = runOnce(work / "game", destination.path(), c.mode, &rewriter);
        ASSERT_TRUE(rewriter.done);
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_EQ(outcomes[0].result, ScreenshotResult::Kept);
        EXPECT_EQ(outcomes[0].error, "It changed while it was converted");
        const std::set<std::string> onlyTheScreenshot =
            c.mode == 0 ? std::set<std::string>{name} : std::set<std::string>{};
        EXPECT_EQ(entryNames(results), onlyTheScreenshot) << "a result was named";
        struct stat after {};
        ASSERT_EQ(stat(shot.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(readFile(shot), newPicture);

        outcomes = runOnce(work / "game", destination.path(), c.mode, nullptr);
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_EQ(outcomes[0].result, ScreenshotResult::Converted) << outcomes[0].error;
        EXPECT_FALSE(exists(shot));
        EXPECT_EQ(entryNames(results), std::set<std::string>{"Shot0001.jpg"});

        TempDir alone;
        TempDir aloneDestination;
        std::filesystem::create_directories(alone / folder);
        writeFile(alone / (folder + name), newPicture);
        const auto reference = runOnce(alone / "game", aloneDestination.path(), c.mode, nullptr);
        ASSERT_EQ(reference.size(), 1u);
        const auto got = djpeg(outcomes[0].target);
        const auto expected = djpeg(reference[0].target);
        ASSERT_TRUE(got.has_value());
        ASSERT_TRUE(expected.has_value());
        EXPECT_EQ(got->width, kNewWidth);
        EXPECT_TRUE(got->pixels == expected->pixels) << "not the new picture's result";
    }
}

// A move within one file system is one step: a new picture put under the name just before it is
// moved back and stays.
TEST(MoveFaults, ANewScreenshotJustBeforeTheMoveStays) {
    TempDir work;
    std::filesystem::create_directories(work / "game/System");
    std::filesystem::create_directories(work / "shots");
    const std::string newPicture = noiseBitmap(kNewWidth, 30, 2);
    writeFile(work / "game/System/Shot0001.bmp", noiseBitmap(kOldWidth, 30, 1));
    FakeWindow host;
    host.choices.gameDirectory = work / "game";
    host.choices.destination = work / "shots";
    host.choices.mode = conversionModeAt(2);
    ActsOnce replacer(CommitStep::BeforeNaming, replacingWith(newPicture));
    RecordingObserver observer;
    RunOptions options;
    options.probe = &replacer;
    convertScreenshots(host.choices, &observer, options);
    ASSERT_EQ(observer.outcomes.size(), 1u);
    EXPECT_EQ(observer.outcomes[0].result, ScreenshotResult::Kept);
    EXPECT_EQ(readFile(work / "game/System/Shot0001.bmp"), newPicture);
    EXPECT_TRUE(entryNames(work / "shots").empty());
}

// The destination is opened when the run starts: renamed away and replaced by a link to another
// folder while the run goes on, it still receives every result, and the other folder nothing.
TEST(DestinationSwapped, NothingLandsOutsideTheDestination) {
    for (const int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        TempDir work;
        std::filesystem::create_directories(work / "game/System");
        std::filesystem::create_directories(work / "shots");
        std::filesystem::create_directories(work / "other");
        for (int i = 0; i < 12; ++i) {
            writeFile(work / ("game/System/Shot" + std::to_string(1000 + i) + ".bmp"),
                      tinyBitmap(5, 4));
        }
        FakeWindow host;
        host.choices.gameDirectory = work / "game";
        host.choices.destination = work / "shots";
        host.choices.mode = conversionModeAt(mode);
        RecordingObserver observer;
        observer.onProgress = [&](int position) {
            // Back and forth: away and a link in its place, then back again.
            if (position % 2 == 1) {
                std::filesystem::rename(work / "shots", work / "moved");
                std::filesystem::create_directory_symlink(work / "other", work / "shots");
            } else {
                std::filesystem::remove(work / "shots");
                std::filesystem::rename(work / "moved", work / "shots");
            }
        };
        convertScreenshots(host.choices, &observer);
        EXPECT_TRUE(entryNames(work / "other").empty());
        const std::string kept = exists(work / "moved") ? work / "moved" : work / "shots";
        EXPECT_EQ(entryNames(kept).size(), 12u);
        EXPECT_TRUE(entryNames(work / "game/System").empty());
    }
    // A destination that is a link when the run starts is followed.
    TempDir work;
    std::filesystem::create_directories(work / "game/System");
    std::filesystem::create_directories(work / "real");
    std::filesystem::create_directory_symlink(work / "real", work / "shots");
    writeFile(work / "game/System/Shot0001.bmp", tinyBitmap());
    FakeWindow host;
    host.choices.gameDirectory = work / "game";
    host.choices.destination = work / "shots";
    host.choices.mode = conversionModeAt(1);
    convertScreenshots(host.choices);
    EXPECT_EQ(entryNames(work / "real"), std::set<std::string>{"Shot0001.jpg"});
}

// Moving screenshots into the game's own folders, directly, in another spelling or through a
// link, is refused before anything is touched.
TEST(MoveIntoTheGame, RefusedWithNothingTouched) {
    TempDir work;
    std::filesystem::create_directories(work / "game/System/Screenshots");
    std::filesystem::create_directory_symlink(work / "game/System", work / "link");
    writeFile(work / "game/System/Shot0001.bmp", tinyBitmap());
    writeFile(work / "game/System/Screenshots/Shot0002.png", "png");
    for (const std::string& destination : {work / "game/System", work / "GAME/SYSTEM/",
                                           work / "link", work / "game/system/screenshots"}) {
        SCOPED_TRACE(destination);
        FakeWindow host;
        host.choices.gameDirectory = work / "game";
        host.choices.destination = destination;
        host.choices.mode = conversionModeAt(2);
        RecordingObserver observer;
        try {
            convertScreenshots(host.choices, &observer);
            ADD_FAILURE() << "the move went ahead";
        } catch (const ERefusedChoice& error) {
            EXPECT_NE(std::string(error.what()).find("Cannot move screenshots into the folder"),
                      std::string::npos);
        }
        EXPECT_TRUE(observer.outcomes.empty());
        EXPECT_EQ(entryNames(work / "game/System"),
                  (std::set<std::string>{"Screenshots", "Shot0001.bmp"}));
        EXPECT_EQ(entryNames(work / "game/System/Screenshots"),
                  std::set<std::string>{"Shot0002.png"});
    }
}

// With the originals kept, the game saves a new screenshot under the same name at each step of the
// commit, the carry of the original included, whichever way the file system carries it (one
// rename, a link, a copy): the new one stays for the next run; the old one has exactly one result
// and its original beside it, copied from the file read when its name no longer leads there.
TEST(KeptOriginalFaults, ANewScreenshotUnderTheSameNameAtEachStepStays) {
    const std::string oldPicture = noiseBitmap(kOldWidth, 30, 1);
    const std::string newPicture = noiseBitmap(kNewWidth, 30, 2);
    const struct {
        const char* way;
        FolderCapabilities allowed;
    } ways[] = {{"rename", {}}, {"link", {false, false, true}}, {"copy", {false, false, false}}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        withholdFolderCapabilities(way.allowed);
        for (const CommitStep step :
             {CommitStep::BeforeNaming, CommitStep::Named, CommitStep::Flushed, CommitStep::Keeping,
              CommitStep::BeforeTakingAway, CommitStep::TakenAway}) {
            SCOPED_TRACE(static_cast<int>(step));
            TempDir work;
            std::filesystem::create_directories(work / "game/System");
            writeFile(work / "game/System/Shot0001.bmp", oldPicture);
            FakeWindow host;
            host.choices.gameDirectory = work / "game";
            host.choices.destination = work / "shots";
            std::filesystem::create_directories(work / "shots");
            host.choices.mode = ConversionMode::ToDestination;
            host.choices.keepOriginal = true;
            ActsOnce replacer(step, replacingWith(newPicture));
            RunOptions options;
            options.probe = &replacer;
            convertScreenshots(host.choices, nullptr, options);
            if (!replacer.done) {
                // A rename carries the original and takes it away at once: no step between.
                EXPECT_TRUE(
                    std::string(way.way) == "rename" &&
                    (step == CommitStep::BeforeTakingAway || step == CommitStep::TakenAway));
                continue;
            }
            convertScreenshots(host.choices);  // the new one's turn
            int olds = 0;
            int news = 0;
            int oldResults = 0;
            int newResults = 0;
            for (const std::string& name : listMatching(work / "shots/", "*")) {
                const std::string path = work / "shots/" + name;
                const std::string bytes = readFile(path);
                olds += bytes == oldPicture ? 1 : 0;
                news += bytes == newPicture ? 1 : 0;
                if (name.ends_with(".jpg")) {
                    const auto picture = djpeg(path);
                    oldResults += picture && picture->width == kOldWidth ? 1 : 0;
                    newResults += picture && picture->width == kNewWidth ? 1 : 0;
                }
            }
            EXPECT_EQ(std::make_pair(oldResults, olds), std::make_pair(1, 1)) << "the old one";
            EXPECT_EQ(std::make_pair(newResults, news), std::make_pair(1, 1)) << "the new one";
            EXPECT_EQ(listMatching(work / "game/System/", "*"), std::vector<std::string>{});
        }
    }
    withholdFolderCapabilities({});
}

// PNGs made into the folder PNG screenshots are taken from would be screenshots themselves,
// converted again by every run: refused before anything is touched. Another format there, or PNGs
// made into "system" (where only bitmaps are screenshots), go ahead.
TEST(ResultsAmongScreenshots, PngsIntoTheScreenshotsFolderAreRefused) {
    TempDir work;
    std::filesystem::create_directories(work / "game/System/Screenshots");
    std::filesystem::create_directory_symlink(work / "game/System/Screenshots", work / "link");
    const struct {
        std::string destination;
        OutputFormat format;
        bool refused;
    } cases[] = {
        {work / "game/system/screenshots", OutputFormat::Png, true},
        {work / "link", OutputFormat::Png, true},
        {work / "game/System/Screenshots", OutputFormat::Webp, false},
        {work / "game/System", OutputFormat::Png, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.destination + " " + std::string(formatWord(c.format)));
        writeFile(work / "game/System/Shot0001.bmp", tinyBitmap());
        FakeWindow host;
        host.choices.gameDirectory = work / "game";
        host.choices.destination = c.destination;
        host.choices.mode = ConversionMode::ToDestination;
        host.choices.format = c.format;
        RecordingObserver observer;
        try {
            convertScreenshots(host.choices, &observer);
            EXPECT_FALSE(c.refused) << "the run went ahead";
            EXPECT_FALSE(exists(work / "game/System/Shot0001.bmp"));
        } catch (const ERefusedChoice& error) {
            EXPECT_TRUE(c.refused) << error.what();
            EXPECT_NE(std::string(error.what()).find("Cannot convert screenshots to PNG into the"),
                      std::string::npos);
            EXPECT_TRUE(observer.outcomes.empty());
            EXPECT_TRUE(exists(work / "game/System/Shot0001.bmp"));
        }
        std::filesystem::remove_all(work / "game/System");
        std::filesystem::create_directories(work / "game/System/Screenshots");
    }
}

}  // namespace
}  // namespace pelliwick::test
