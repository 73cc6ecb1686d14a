// The watcher with real files appearing in real folders while it runs on a thread of its own:
// screenshots written whole, renamed in, written in pieces; the system folder taken away and
// brought back; a flood; a full disk; two watchers on one folder; a stop in the middle of a pass.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "base/exceptions.h"
#include "base/pathterms.h"
#include "faults/faultsupport.h"
#include "support/bitmapbuilder.h"
#include "support/fakewindow.h"
#include "support/files.h"
#include "support/folderholder.h"
#include "support/jpegtools.h"
#include "support/tempdir.h"
#include "watch/stopsignal.h"
#include "watch/watcher.h"

namespace pelliwick::test {
namespace {

// What a watcher reported, shared with the test's thread.
class Recorder : public WatchObserver {
public:
    void screenshotHandled(const ScreenshotOutcome& outcome) override {
        std::function<void(const ScreenshotOutcome&)> hook;
        {
            const std::lock_guard guard(m_mutex);
            outcomes.push_back(outcome);
            hook = onOutcome;
        }
        if (hook) {
            hook(outcome);
        }
        m_changed.notify_all();
    }
    void batchDone(const RunSummary& batch) override {
        const std::lock_guard guard(m_mutex);
        batches.push_back(batch);
        m_changed.notify_all();
    }
    void waiting(const std::string& reason) override {
        const std::lock_guard guard(m_mutex);
        waits.push_back(reason);
        m_changed.notify_all();
    }
    void destinationFull(const std::string& folder) override {
        const std::lock_guard guard(m_mutex);
        fullFolders.push_back(folder);
        m_changed.notify_all();
    }

    // Waits until `done` holds over what was reported; false when it never does (a hang guard,
    // not a measure: a healthy watcher is there long before).
    // Looked at again now and then as well: `done` may depend on more than this recorder.
    bool waitFor(const std::function<bool(const Recorder&)>& done) {
        std::unique_lock lock(m_mutex);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done(*this)) {
            if (std::chrono::steady_clock::now() >= giveUp) {
                return false;
            }
            m_changed.wait_for(lock, std::chrono::milliseconds(50));
        }
        return true;
    }
    std::size_t count(ScreenshotResult result) const {
        std::size_t n = 0;
        for (const ScreenshotOutcome& outcome : outcomes) {
            n += outcome.result == result ? 1 : 0;
        }
        return n;
    }
    std::vector<ScreenshotOutcome> snapshotOutcomes() {
        const std::lock_guard guard(m_mutex);
        return outcomes;
    }
    std::size_t fullSaid() {
        const std::lock_guard guard(m_mutex);
        return fullFolders.size();
    }
    std::size_t waitsSaid() {
        const std::lock_guard guard(m_mutex);
        return waits.size();
    }
    std::size_t batchesDone() {
        const std::lock_guard guard(m_mutex);
        return batches.size();
    }

    std::vector<ScreenshotOutcome> outcomes;
    std::vector<RunSummary> batches;
    std::vector<std::string> waits;
    std::vector<std::string> fullFolders;
    std::function<void(const ScreenshotOutcome&)> onOutcome;  // runs on the watcher's thread

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
};

auto converted(std::size_t n) {
    return [n](const Recorder& r) { return r.count(ScreenshotResult::Converted) >= n; };
}

// A watcher over one game folder, on its own thread from start() until the object goes.
class RunningWatcher {
public:
    explicit RunningWatcher(const std::string& game, int mode = 0,
                            const std::string& destination = "") {
        m_window.choices.gameDirectory = game;
        m_window.choices.mode = conversionModeAt(mode);
        m_window.choices.destination = destination;
    }
    ~RunningWatcher() { stop(); }

    void start() {
        m_thread = std::thread([this] {
            try {
                watchScreenshots(m_window.choices, m_stop, &recorder);
            } catch (const std::exception& error) {
                m_error = error.what();
            }
        });
    }
    // Returns what the watcher threw, if anything.
    std::string stop() {
        if (m_thread.joinable()) {
            m_stop.request();
            m_thread.join();
        }
        return m_error;
    }
    StopSignal& stopSignal() { return m_stop; }

    Recorder recorder;

private:
    FakeWindow m_window;
    StopSignal m_stop;
    std::thread m_thread;
    std::string m_error;
};

class Watching : public ::testing::Test {
protected:
    std::string game() const { return work / "game"; }
    std::string system() const { return work / "game/system/"; }
    std::string shot(int i, const char* extensionText = ".bmp") const {
        return system() + "Shot" + std::to_string(1000 + i) + extensionText;
    }
    // Writes the file elsewhere in the folder under a name no watcher takes, then renames it in.
    static void renameIn(const std::string& path, const Bytes& content) {
        const std::string temporary = path + ".part";
        writeFile(temporary, content);
        std::filesystem::rename(temporary, path);
    }

    TempDir work;
};

TEST_F(Watching, ConvertsWhatIsThereThenEachScreenshotAsItArrives) {
    std::filesystem::create_directories(system());
    writeFile(shot(0), noiseBitmap(40, 30, 1));
    RunningWatcher watcher(game());
    watcher.start();
    ASSERT_TRUE(watcher.recorder.waitFor(converted(1)));

    struct Arrival {
        const char* how;
        std::function<void(const std::string&, const Bytes&)> arrive;
        const char* extensionText;
    };
    const Arrival arrivals[] = {
        {"written whole", writeFile, ".bmp"},
        {"renamed in", renameIn, ".bmp"},
        {"written in another case",
         [](const std::string& p, const Bytes& b) { writeFile(folderPart(p) + "SHOT9.BMP", b); },
         ".bmp"},
    };
    std::size_t expected = 1;
    int i = 1;
    for (const Arrival& arrival : arrivals) {
        SCOPED_TRACE(arrival.how);
        arrival.arrive(shot(i), noiseBitmap(40 + i, 30, i));
        ++expected;
        ASSERT_TRUE(watcher.recorder.waitFor(converted(expected)));
        ++i;
    }
    ASSERT_EQ(watcher.stop(), "");
    EXPECT_EQ(listMatching(system(), "*.bmp").size(), 0u);
    EXPECT_EQ(listMatching(system(), "*.jpg").size(), expected);
    for (const std::string& name : listMatching(system(), "*.jpg")) {
        EXPECT_TRUE(djpeg(system() + name)) << name;
    }
}

TEST_F(Watching, ABitmapWrittenInPiecesWaitsForItsLastPiece) {
    std::filesystem::create_directories(system());
    RunningWatcher watcher(game());
    watcher.start();
    const Bytes whole = noiseBitmap(64, 48, 7);
    const std::size_t half = whole.size() / 2;
    writeFile(shot(0), whole.substr(0, half));
    ASSERT_TRUE(watcher.recorder.waitFor(
        [](const Recorder& r) { return r.count(ScreenshotResult::Kept) >= 1; }));
    EXPECT_EQ(readFile(shot(0)), whole.substr(0, half));
    EXPECT_FALSE(exists(changeExtension(shot(0), ".jpg")));

    {
        std::ofstream append(shot(0), std::ios::binary | std::ios::app);
        append << whole.substr(half);
    }
    ASSERT_TRUE(watcher.recorder.waitFor(converted(1)));
    ASSERT_EQ(watcher.stop(), "");
    EXPECT_FALSE(exists(shot(0)));
    const auto picture = djpeg(changeExtension(shot(0), ".jpg"));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 64u);
}

TEST_F(Watching, KeepsWorkingWhenTheSystemFolderComesGoesOrIsReplaced) {
    std::filesystem::create_directories(game());  // no system folder yet
    RunningWatcher watcher(work / "game");
    watcher.start();

    struct Change {
        const char* what;
        std::function<void()> make;
    };
    const Change changes[] = {
        {"created after the start",
         [&] { std::filesystem::create_directories(work / "game/System"); }},
        {"deleted and made again",
         [&] {
             std::filesystem::remove_all(work / "game/System");
             std::filesystem::create_directories(work / "game/system");
         }},
        {"replaced by another folder renamed in",
         [&] {
             std::filesystem::create_directories(work / "elsewhere");
             std::filesystem::rename(work / "game/system", work / "old system");
             std::filesystem::rename(work / "elsewhere", work / "game/system");
         }},
        {"the game folder itself made again",
         [&] {
             std::filesystem::remove_all(game());
             std::filesystem::create_directories(work / "game/SYSTEM");
         }},
    };
    std::size_t expected = 0;
    int i = 0;
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        change.make();
        const std::string folder = resolvePath(work / "game/system") + "/";
        writeFile(folder + "Shot" + std::to_string(i) + ".bmp", noiseBitmap(20, 10, i));
        ++expected;
        ASSERT_TRUE(watcher.recorder.waitFor(converted(expected)));
        EXPECT_TRUE(exists(folder + "Shot" + std::to_string(i) + ".jpg"));
        ++i;
    }
    EXPECT_EQ(watcher.stop(), "");
}

TEST_F(Watching, AFloodOfFiveHundredScreenshotsIsConvertedWhole) {
    std::filesystem::create_directories(system());
    RunningWatcher watcher(game());
    watcher.start();
    constexpr int kFlood = 500;
    for (int i = 0; i < kFlood; ++i) {
        writeFile(shot(i), tinyBitmap(3 + static_cast<std::uint32_t>(i % 5), 2));
    }
    ASSERT_TRUE(watcher.recorder.waitFor(converted(kFlood)));
    ASSERT_EQ(watcher.stop(), "");
    EXPECT_EQ(watcher.recorder.count(ScreenshotResult::Converted), std::size_t{kFlood});
    EXPECT_EQ(watcher.recorder.count(ScreenshotResult::Failed), 0u);
    EXPECT_EQ(listMatching(system(), "*.bmp").size(), 0u);
    // Each screenshot got its own name: no "_1" from a second conversion of one bitmap.
    EXPECT_EQ(listMatching(system(), "*_*.jpg").size(), 0u);
    EXPECT_EQ(listMatching(system(), "*.jpg").size(), std::size_t{kFlood});
}

TEST_F(Watching, AStopFinishesTheScreenshotInHandAndLeavesTheRest) {
    std::filesystem::create_directories(system());
    std::vector<Bytes> bitmaps;
    for (int i = 0; i < 5; ++i) {
        bitmaps.push_back(noiseBitmap(50, 40, i));
        writeFile(shot(i), bitmaps.back());
    }
    RunningWatcher watcher(game());
    watcher.recorder.onOutcome = [&](const ScreenshotOutcome&) { watcher.stopSignal().request(); };
    watcher.start();
    ASSERT_TRUE(watcher.recorder.waitFor(converted(1)));
    ASSERT_EQ(watcher.stop(), "");
    // In hand: the one committed when the stop came, and the two its worker had read ahead.
    const auto outcomes = watcher.recorder.snapshotOutcomes();
    ASSERT_GE(outcomes.size(), 1u);
    ASSERT_LE(outcomes.size(), 3u);
    for (const ScreenshotOutcome& outcome : outcomes) {
        EXPECT_EQ(outcome.result, ScreenshotResult::Converted);
        EXPECT_TRUE(djpeg(outcome.target));
    }
    std::size_t left = 0;
    for (int i = 0; i < 5; ++i) {
        if (exists(shot(i))) {
            EXPECT_EQ(readFile(shot(i)), bitmaps[static_cast<std::size_t>(i)]);
            ++left;
        }
    }
    EXPECT_EQ(left, 5 - outcomes.size());
    ASSERT_EQ(watcher.recorder.batches.size(), 1u);
    EXPECT_EQ(watcher.recorder.batches[0].converted, outcomes.size());
}

TEST_F(Watching, TwoWatchersOnOneFolderConvertEachScreenshotOnce) {
    std::filesystem::create_directories(system());
    RunningWatcher first(game());
    RunningWatcher second(game());
    first.start();
    second.start();
    constexpr std::size_t kShots = 40;
    for (std::size_t i = 0; i < kShots; ++i) {
        writeFile(shot(static_cast<int>(i)), noiseBitmap(30, 20, static_cast<std::uint32_t>(i)));
    }
    ASSERT_TRUE(first.recorder.waitFor([&](const Recorder& r) {
        return listMatching(system(), "*.bmp").empty() &&
               r.count(ScreenshotResult::Converted) + second.recorder.snapshotOutcomes().size() >=
                   kShots;
    }) || listMatching(system(), "*.bmp").empty());
    ASSERT_EQ(first.stop(), "");
    ASSERT_EQ(second.stop(), "");
    const std::size_t done = first.recorder.count(ScreenshotResult::Converted) +
                             second.recorder.count(ScreenshotResult::Converted);
    EXPECT_EQ(done, kShots);
    EXPECT_EQ(listMatching(system(), "*_*.jpg").size(), 0u);
    EXPECT_EQ(listMatching(system(), "*.jpg").size(), kShots);
}

TEST_F(Watching, WhileAnotherRunHoldsTheFolderItWaitsAndConvertsWhenItGoes) {
    std::filesystem::create_directories(system());
    writeFile(shot(0), noiseBitmap(30, 20, 1));
    RunningWatcher watcher(game());
    {
        const OtherProcessHoldsFolder other(system());
        ASSERT_TRUE(other.held());
        watcher.start();
        ASSERT_TRUE(watcher.recorder.waitFor([](const Recorder& r) { return !r.waits.empty(); }));
        writeFile(shot(1), noiseBitmap(30, 20, 2));
        EXPECT_TRUE(exists(shot(0)));
    }
    ASSERT_TRUE(watcher.recorder.waitFor(converted(2)));
    ASSERT_EQ(watcher.stop(), "");
    EXPECT_FALSE(exists(shot(0)));
    EXPECT_FALSE(exists(shot(1)));
}

TEST_F(Watching, ADestinationThatFillsUpLosesNothingAndTheWatchGoesOn) {
    SmallFileSystem small("96k");
    MOUNT_OR_SKIP(small);
    std::filesystem::create_directories(system());
    RunningWatcher watcher(game(), 1, small.path());
    watcher.start();
    std::vector<Bytes> bitmaps;
    for (int i = 0; i < 6; ++i) {
        bitmaps.push_back(noiseBitmap(160, 120, i));  // about 40 KB of JPEG each
        writeFile(shot(i), bitmaps.back());
    }
    ASSERT_TRUE(watcher.recorder.waitFor(
        [](const Recorder& r) { return r.count(ScreenshotResult::Failed) >= 1; }));
    // Room again: the next screenshot that arrives brings the ones that failed along.
    for (const std::string& name : listMatching(small.path(), "*.jpg")) {
        std::filesystem::remove(small / name);
    }
    const std::size_t before = watcher.recorder.snapshotOutcomes().size();
    writeFile(shot(9), tinyBitmap());
    ASSERT_TRUE(watcher.recorder.waitFor([&](const Recorder& r) {
        return r.outcomes.size() > before && r.count(ScreenshotResult::Converted) >= 2;
    }));
    ASSERT_EQ(watcher.stop(), "");
    for (int i = 0; i < 6; ++i) {
        if (exists(shot(i))) {
            EXPECT_EQ(readFile(shot(i)), bitmaps[static_cast<std::size_t>(i)]) << i;
        }
    }
    for (const std::string& name : listMatching(small.path(), "*.jpg")) {
        EXPECT_TRUE(djpeg(small / name)) << name;
    }
}

// Short of its whole and left alone, a screenshot is converted as it stands once it has stayed
// unchanged long enough, by the watcher's timer: no other event comes to prompt it.
TEST_F(Watching, AScreenshotLeftShortIsConvertedOnceItStaysUnchanged) {
    std::filesystem::create_directories(system());
    RunningWatcher watcher(game());
    watcher.start();
    const Bytes whole = noiseBitmap(64, 48, 7);
    const std::string part = work / "part.bmp";
    // Unchanged for all but the last seconds of the quiet time, then renamed in. A watcher that
    // first looks only after those seconds (on a loaded machine) converts it at once, which is
    // right but proves no timer: the next screenshot is then given twice the seconds.
    int i = 0;
    for (std::time_t margin = 2;; margin *= 2, ++i) {
        ASSERT_LT(margin, kQuietSeconds) << "the watcher never looked within the quiet time";
        writeFile(part, whole.substr(0, whole.size() / 2));
        test::setModificationTime(part, std::time(nullptr) - kQuietSeconds + margin);
        std::filesystem::rename(part, shot(i));
        std::optional<ScreenshotResult> first;
        ASSERT_TRUE(watcher.recorder.waitFor([&](const Recorder& r) {
            for (const ScreenshotOutcome& outcome : r.outcomes) {
                if (outcome.source == shot(i)) {
                    first = outcome.result;
                    return true;
                }
            }
            return false;
        }));
        if (first == ScreenshotResult::Kept) {
            break;
        }
        ASSERT_EQ(first, ScreenshotResult::Converted);
    }
    ASSERT_TRUE(watcher.recorder.waitFor(converted(static_cast<std::size_t>(i) + 1)));
    ASSERT_EQ(watcher.stop(), "");
    const auto picture = djpeg(changeExtension(shot(i), ".jpg"));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 64u);
}

// A pass caused by new screenshots looks at them alone: one that failed before is not tried again
// by each arrival (everything is looked at again only at the start, after an overflow, or when a
// folder is replaced).
TEST_F(Watching, APassLooksAtWhatArrivedAlone) {
    std::filesystem::create_directories(system());
    writeFile(shot(0), "BM but no bitmap at all");
    RunningWatcher watcher(game());
    watcher.start();
    ASSERT_TRUE(watcher.recorder.waitFor(
        [](const Recorder& r) { return r.count(ScreenshotResult::Failed) >= 1; }));
    for (int i = 1; i <= 3; ++i) {
        writeFile(shot(i), tinyBitmap());
        ASSERT_TRUE(watcher.recorder.waitFor(converted(static_cast<std::size_t>(i))));
    }
    ASSERT_EQ(watcher.stop(), "");
    EXPECT_EQ(watcher.recorder.count(ScreenshotResult::Failed), 1u);
    EXPECT_TRUE(exists(shot(0)));
}

// A screenshot whose conversion failed is not tried, nor said, again by each pass that looks at
// everything while it stays the same file; a change to it, heard or not, or a new watch tries it
// again. Passing it over leaves it as it is.
TEST_F(Watching, AScreenshotThatFailedIsPassedOverWhileItStaysTheSame) {
    std::filesystem::create_directories(system());
    const Bytes broken = "BM but no bitmap at all";
    writeFile(shot(0), broken);
    const auto triedBroken = [&](const std::vector<ScreenshotOutcome>& outcomes) {
        return std::count_if(outcomes.begin(), outcomes.end(),
                             [&](const ScreenshotOutcome& o) { return o.source == shot(0); });
    };
    // Another run holds the folder while a screenshot comes, then lets go: the watch looks at
    // everything, the broken one first. Each pass holds the folder until it ends, which its batch
    // tells.
    int next = 1;
    const auto passOverEverything = [&](RunningWatcher& watcher) {
        const std::size_t waits = watcher.recorder.waitsSaid();
        const std::size_t batches = watcher.recorder.batchesDone();
        const std::string arrived = shot(next++);
        {
            const OtherProcessHoldsFolder other(system());
            ASSERT_TRUE(other.held());
            writeFile(arrived, tinyBitmap());
            ASSERT_TRUE(watcher.recorder.waitFor(
                [&](const Recorder& r) { return r.waits.size() > waits; }));
        }
        ASSERT_TRUE(watcher.recorder.waitFor(
            [&](const Recorder& r) { return r.batches.size() > batches; }));
        EXPECT_FALSE(exists(arrived));
    };

    RunningWatcher watcher(game());
    watcher.start();
    ASSERT_TRUE(watcher.recorder.waitFor([](const Recorder& r) { return !r.batches.empty(); }));
    passOverEverything(watcher);
    passOverEverything(watcher);
    EXPECT_EQ(triedBroken(watcher.recorder.snapshotOutcomes()), 1) << "tried while unchanged";
    EXPECT_EQ(readFile(shot(0)), broken);

    // Changed with no event the watch hears (its last-write time alone): the next pass over
    // everything finds another file there.
    test::setModificationTime(shot(0), std::time(nullptr) - 3600);
    passOverEverything(watcher);
    EXPECT_EQ(triedBroken(watcher.recorder.snapshotOutcomes()), 2);
    passOverEverything(watcher);
    EXPECT_EQ(triedBroken(watcher.recorder.snapshotOutcomes()), 2) << "tried while unchanged";

    // Written again, as broken as before: its writer's closing it is heard.
    writeFile(shot(0), broken);
    ASSERT_TRUE(
        watcher.recorder.waitFor([&](const Recorder& r) { return triedBroken(r.outcomes) >= 3; }));
    ASSERT_EQ(watcher.stop(), "");
    EXPECT_EQ(watcher.recorder.count(ScreenshotResult::Failed), 3u);

    // Nothing is kept from one watch to the next: the next one tries it at its start.
    RunningWatcher again(game());
    again.start();
    ASSERT_TRUE(
        again.recorder.waitFor([&](const Recorder& r) { return triedBroken(r.outcomes) >= 1; }));
    // Mended, it is converted like any other.
    writeFile(shot(0), noiseBitmap(40, 30, 5));
    ASSERT_TRUE(again.recorder.waitFor(converted(1)));
    ASSERT_EQ(again.stop(), "");
    EXPECT_EQ(again.recorder.count(ScreenshotResult::Failed), 1u);
    EXPECT_FALSE(exists(shot(0)));
    EXPECT_TRUE(djpeg(changeExtension(shot(0), ".jpg")));
}

// A full destination is said once; the screenshots that come meanwhile wait without a line each,
// and are tried again once there may be room, none of them lost.
TEST_F(Watching, AFullDestinationIsSaidOnceAndWaitsForRoom) {
    SmallFileSystem small("96k");
    MOUNT_OR_SKIP(small);
    std::filesystem::create_directories(system());
    RunningWatcher watcher(game(), 1, small.path());
    watcher.start();
    writeFile(small / "filler", std::string(80 * 1024, 'x'));
    writeFile(shot(0), noiseBitmap(160, 120, 0));  // about 40 KB of JPEG: no room
    ASSERT_TRUE(watcher.recorder.waitFor([](const Recorder& r) { return !r.fullFolders.empty(); }));
    const std::size_t reported = watcher.recorder.snapshotOutcomes().size();
    for (int i = 1; i <= 20; ++i) {
        writeFile(shot(i), noiseBitmap(160, 120, static_cast<std::uint32_t>(i)));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(watcher.recorder.snapshotOutcomes().size(), reported)
        << "screenshots that wait for room were tried, or said, one by one";
    EXPECT_EQ(watcher.recorder.fullSaid(), 1u);
    // Room again: everything is tried, which may fill the folder again, said once more.
    std::filesystem::remove(small / "filler");
    writeFile(shot(21), tinyBitmap());
    ASSERT_TRUE(watcher.recorder.waitFor(
        [](const Recorder& r) { return r.count(ScreenshotResult::Converted) >= 1; }));
    ASSERT_EQ(watcher.stop(), "");
    // The one that found no room failed for want of room, not of itself: it is tried again first,
    // not passed over.
    EXPECT_TRUE(exists(small / "Shot1000.jpg"));
    EXPECT_EQ(watcher.recorder.fullFolders[0], small.path());
    for (const std::string& name : listMatching(small.path(), "*.jpg")) {
        EXPECT_TRUE(djpeg(small / name)) << name;
    }
    for (int i = 0; i <= 21; ++i) {
        EXPECT_TRUE(exists(shot(i)) || exists(small / ("Shot" + std::to_string(1000 + i) + ".jpg")))
            << i;
    }
}

TEST_F(Watching, MovingIntoTheWatchedFolderIsRefused) {
    std::filesystem::create_directories(system() + "Screenshots");
    for (const std::string& destination : {system(), system() + "screenshots/"}) {
        RunningWatcher watcher(game(), 2, destination);
        watcher.start();
        EXPECT_NE(watcher.stop(), "") << destination;
    }
}

}  // namespace
}  // namespace pelliwick::test
