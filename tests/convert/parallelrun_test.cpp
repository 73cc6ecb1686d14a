// The run on several threads against the run one bitmap at a time: the same folder state must come
// out the same, name for name and byte for byte, and a stop must leave every bitmap handled or
// untouched.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "convert/conversionrun.h"
#include "support/bitmapbuilder.h"
#include "support/clocks.h"
#include "support/fakewindow.h"
#include "support/files.h"
#include "support/jpegtools.h"
#include "support/recordingobserver.h"
#include "support/tempdir.h"

namespace pelliwick {
namespace {

using test::FakeWindow;
using test::kJuly2003Local;
using test::readFile;
using test::RecordingObserver;
using test::TempDir;
using test::writeFile;

// Every file under `root`, by its path below it, with its bytes.
std::map<std::string, std::string> tree(const std::string& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            files[entry.path().lexically_relative(root).string()] = readFile(entry.path());
        }
    }
    return files;
}

std::string below(const std::string& root, const std::string& path) {
    return path.rfind(root, 0) == 0 ? path.substr(root.size()) : "elsewhere:" + path;
}

// A game folder in the state that makes naming hard: names already taken in both target
// folders, numbered names taken too, bitmaps that share a timestamp, a broken bitmap, an empty
// one, a picture with no pixels, a file that only looks like a PNG.
void layOut(const TempDir& root) {
    const std::string system = root / "UT2003/System/";
    std::filesystem::create_directories(system);
    std::filesystem::create_directories(root / "Shots");
    std::filesystem::create_directories(root / "UT2003/System/Screenshots");
    const auto bitmap = [&](const std::string& name, const std::string& content,
                            std::int64_t local) {
        writeFile(system + name, content);
        test::setModificationTime(system + name, test::utcForLocal(local));
    };
    for (std::uint32_t i = 1; i <= 9; ++i) {
        // Pairs of bitmaps within one two-second step share a timestamp name.
        bitmap("Shot000" + std::to_string(i) + ".bmp", test::noiseBitmap(40 + i, 30, i),
               kJuly2003Local + 2 * (i / 2));
    }
    bitmap("SHOT0010.BMP", "BM not a bitmap at all", kJuly2003Local);
    bitmap("shot0011.bmp", "", kJuly2003Local);
    std::string noWidth = test::tinyBitmap();
    noWidth.replace(18, 4, std::string(4, '\0'));
    bitmap("Shot0012.bmp", noWidth, kJuly2003Local);
    bitmap("Shot0013.bmp", test::noiseBitmap(64, 48, 13), kJuly2003Local + 2);
    // Every file gets a date of its own, not the clock's: the runs compared are made seconds apart,
    // and a file moved with its timestamp would otherwise be named after when the test wrote it.
    const std::string png = root / "UT2003/System/Screenshots/Shot0014.png";
    writeFile(png, "not a PNG");
    test::setModificationTime(png, test::utcForLocal(kJuly2003Local + 30));
    for (const std::string& folder : {system, root / "Shots/"}) {
        for (const char* taken :
             {"Shot0002.jpg", "Shot0003.jpg", "Shot0003_1.jpg", "Shot0004.bmp",
              "07-04-2003_153022.jpg", "07-04-2003_153024_1.jpg", "07-04-2003_153026.bmp"}) {
            writeFile(folder + taken, std::string("someone else's ") + taken);
            test::setModificationTime(folder + taken, test::utcForLocal(kJuly2003Local + 40));
        }
    }
}

struct RunResult {
    std::vector<std::string> statusTexts;
    std::vector<std::string> outcomes;  // source, result, target and message, below the root
    std::map<std::string, std::string> files;
};

RunResult runOver(int mode, bool rename, unsigned jobs) {
    TempDir root;
    layOut(root);
    FakeWindow host;
    host.choices.gameDirectory = root / "UT2003";
    host.choices.destination = root / "Shots";
    host.choices.mode = conversionModeAt(mode);
    host.choices.rename = rename;
    RecordingObserver observer;
    convertScreenshots(host.choices, &observer, RunOptions{jobs, nullptr});
    RunResult result;
    result.statusTexts = observer.statusTexts;
    for (const ScreenshotOutcome& outcome : observer.outcomes) {
        std::string error = outcome.error;
        for (std::size_t at; (at = error.find(root.path())) != std::string::npos;) {
            error.replace(at, root.path().size(), "<root>/");
        }
        result.outcomes.push_back(below(root.path(), outcome.source) + " " +
                                  std::to_string(static_cast<int>(outcome.result)) + " " +
                                  below(root.path(), outcome.target) + " " + error);
    }
    result.files = tree(root.path());
    return result;
}

TEST(ParallelRun, GivesEveryResultTheNameAOneAtATimeRunGives) {
    for (const int mode : {0, 1, 2}) {
        for (const bool rename : {false, true}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", rename " << rename);
            const RunResult one = runOver(mode, rename, 1);
            ASSERT_EQ(one.outcomes.size(), 14u);
            for (const unsigned jobs : {2U, 5U, kMaxJobs}) {
                SCOPED_TRACE(testing::Message() << jobs << " jobs");
                const RunResult many = runOver(mode, rename, jobs);
                EXPECT_EQ(many.outcomes, one.outcomes);
                EXPECT_EQ(many.statusTexts, one.statusTexts);
                EXPECT_EQ(many.files, one.files);
            }
        }
    }
}

// Stops once `after` bitmaps were reported, from the observer, as a window's Stop button would;
// or, with `atAnnounced`, as the run announces that one ("Converting 3 of 40 files."), as Ctrl-C
// sent when that line is printed would.
class StoppingObserver : public RecordingObserver {
public:
    StoppingObserver(RunStop& stop, std::size_t after, int atAnnounced = 0)
        : m_stop(stop), m_after(after) {
        if (atAnnounced > 0) {
            onProgress = [this, atAnnounced](int position) {
                if (position == atAnnounced) {
                    m_stop.request();
                }
            };
        }
    }
    void runStarted(std::size_t count) override {
        listed = count;
        if (m_after == 0) {
            m_stop.request();
        }
    }
    void screenshotHandled(const ScreenshotOutcome& outcome) override {
        RecordingObserver::screenshotHandled(outcome);
        if (outcomes.size() == m_after) {
            m_stop.request();
        }
    }
    std::size_t listed = 0;

private:
    RunStop& m_stop;
    std::size_t m_after;
};

// A stop is prompt: whenever it comes, the run finishes no more than one screenshot a worker
// beyond those it had handled or announced, and leaves every other one untouched; what the
// workers read ahead is dropped.
TEST(ParallelRun, StopLeavesEveryBitmapHandledOrUntouched) {
    constexpr std::uint32_t kCount = 16;
    struct When {
        std::size_t after;  // stop once this many were handled
        int atAnnounced;    // or as this one is announced
    };
    for (const int mode : {0, 1, 2}) {
        for (const unsigned jobs : {1U, 2U, 3U}) {
            for (const When when : {When{0, 0}, When{2, 0}, When{kCount, 3}}) {
                const std::size_t after = when.atAnnounced > 0 ? 3 : when.after;
                SCOPED_TRACE(testing::Message()
                             << "mode " << mode << ", " << jobs << " jobs, stop after "
                             << when.after << ", at announced " << when.atAnnounced);
                TempDir root;
                const std::string system = root / "UT2003/System/";
                const std::string results = mode == 0 ? system : root / "Shots/";
                std::filesystem::create_directories(system);
                std::filesystem::create_directories(root / "Shots");
                std::map<std::string, std::string> bitmaps;
                for (std::uint32_t i = 0; i < kCount; ++i) {
                    const std::string name = "Shot" + std::to_string(1000 + i) + ".bmp";
                    bitmaps[name] = test::noiseBitmap(320, 200, i);
                    writeFile(system + name, bitmaps[name]);
                }
                FakeWindow host;
                host.choices.gameDirectory = root / "UT2003";
                host.choices.destination = root / "Shots";
                host.choices.mode = conversionModeAt(mode);
                RunStop stop;
                StoppingObserver observer(stop, when.after, when.atAnnounced);
                const RunSummary summary =
                    convertScreenshots(host.choices, &observer, RunOptions{jobs, &stop});

                EXPECT_EQ(observer.listed, kCount);
                EXPECT_TRUE(summary.stopped);
                EXPECT_EQ(summary.handled(), observer.outcomes.size());
                if (mode == 2) {
                    EXPECT_EQ(observer.outcomes.size(), after);  // moves read nothing ahead
                } else {
                    // Only those the workers hold are finished: at most one a worker.
                    EXPECT_GE(observer.outcomes.size(), after);
                    EXPECT_LE(observer.outcomes.size(), after + jobs);
                }
                EXPECT_EQ(observer.statusTexts.back(),
                          "Stopped: converted " + std::to_string(observer.outcomes.size()) +
                              " of " + std::to_string(kCount) + " files.");
                std::set<std::string> handled;
                for (const ScreenshotOutcome& outcome : observer.outcomes) {
                    handled.insert(std::filesystem::path(outcome.source).filename().string());
                }
                for (const auto& [name, content] : bitmaps) {
                    SCOPED_TRACE(name);
                    const std::string stem = name.substr(0, name.size() - 4);
                    const std::string result = results + stem + (mode == 2 ? ".bmp" : ".jpg");
                    if (handled.count(name) != 0) {
                        EXPECT_FALSE(test::exists(system + name));
                        if (mode == 2) {
                            EXPECT_EQ(readFile(result), content);
                        } else {
                            EXPECT_TRUE(test::djpegReads(result));
                        }
                    } else {
                        EXPECT_EQ(readFile(system + name), content);
                        if (mode != 2) {
                            EXPECT_FALSE(test::exists(result));
                        }
                    }
                }
                // Nothing waits under a temporary name, in either folder.
                EXPECT_EQ(test::entryNames(system).size() + test::entryNames(root / "Shots").size(),
                          kCount);
            }
        }
    }
}

// An error outside the bitmaps' own steps ends the run; what the threads had read ahead is dropped
// unnamed and its bitmaps stay.
TEST(ParallelRun, ErrorFromTheFrontEndDropsWhatWasReadAhead) {
    TempDir root;
    const std::string system = root / "UT2003/System/";
    std::filesystem::create_directories(system);
    for (std::uint32_t i = 0; i < 8; ++i) {
        writeFile(system + "Shot000" + std::to_string(i) + ".bmp", test::noiseBitmap(64, 48, i));
    }
    FakeWindow host;
    host.choices.gameDirectory = root / "UT2003";
    RecordingObserver observer;
    observer.onProgress = [](int position) {
        if (position == 3) {
            throw std::bad_alloc();
        }
    };
    EXPECT_THROW(convertScreenshots(host.choices, &observer, RunOptions{4, nullptr}),
                 std::bad_alloc);
    ASSERT_EQ(observer.outcomes.size(), 2u);
    std::set<std::string> expected;
    for (std::uint32_t i = 0; i < 8; ++i) {
        expected.insert("Shot000" + std::to_string(i) + ".bmp");
    }
    for (const ScreenshotOutcome& outcome : observer.outcomes) {
        const std::string name = std::filesystem::path(outcome.source).filename().string();
        expected.erase(name);
        expected.insert(name.substr(0, name.size() - 4) + ".jpg");
    }
    EXPECT_EQ(test::entryNames(system), expected);
}

}  // namespace
}  // namespace pelliwick
