// pelliwick-convert killed (SIGKILL) at a random moment, many times over, in each mode with and
// without the timestamp rename, and as a watch (--watch) in the middle of its first pass.
// Afterwards every screenshot exists as its unchanged bitmap or as a complete result (a JPEG that
// djpeg decodes to the bitmap's size, or the moved bitmap byte for byte), never neither; a second
// run then finishes the job without changing any file already in the result folder, and leaves
// every screenshot with exactly one result: a kill between a result's naming and its screenshot's
// removal must not make the second run convert it again. Broken results left by a kill are
// counted and printed; where the file system has unnamed files there must be none.
//
// Each mode runs at least kLeastKills trials that were killed midway (40; 10 under
// AddressSanitizer), and more while the time budget lasts: PELLIWICK_KILL_SECONDS (default 36)
// seconds in all. A slow machine takes longer rather than fewer.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <random>
#include <thread>

#include "faults/faultsupport.h"
#include "support/runprogram.h"

namespace pelliwick::test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBitmaps = 6;
// Under AddressSanitizer every trial costs several times as much (two instrumented processes, a
// build without optimisation); there the soak looks for memory faults on the paths a kill
// leaves, for which fewer kills do. The count that proves the promise is the plain build's.
#if defined(__SANITIZE_ADDRESS__)
#define PELLIWICK_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PELLIWICK_UNDER_ASAN 1
#endif
#endif
#ifdef PELLIWICK_UNDER_ASAN
constexpr int kLeastKills = 10;
#else
constexpr int kLeastKills = 40;
#endif
constexpr std::uint32_t kHeight = 160;
std::uint32_t widthOf(int i) {
    return 240 + static_cast<std::uint32_t>(i);  // tells a result's bitmap by its width
}

double budgetSeconds() {
    const char* text = std::getenv("PELLIWICK_KILL_SECONDS");
    return text ? std::atof(text) : 36.0;
}

struct Config {
    const char* mode;
    bool rename;
    bool across = false;  // the destination on another file system (/dev/shm)
    bool watch = false;   // killed while watching; the run that finishes is a single one
};
const Config kConfigs[] = {{"here", false},
                           {"here", true},
                           {"dest", false},
                           {"dest", true},
                           {"move", false},
                           {"move", true},
                           {"move", false, true},
                           {"here", false, false, true},
                           {"dest", true, false, true}};

class KilledRun : public ::testing::TestWithParam<Config> {
protected:
    void lay() {
        std::filesystem::remove_all(work.path() + "game");
        std::filesystem::remove_all(destination());
        std::filesystem::create_directories(work / "game/system");
        std::filesystem::create_directories(destination());
        originals.clear();
        for (int i = 0; i < kBitmaps; ++i) {
            const std::string path = bitmapPath(i);
            originals.push_back(noiseBitmap(widthOf(i), kHeight, static_cast<std::uint32_t>(i)));
            writeFile(path, originals.back());
            setModificationTime(path, 1057332622 + 10 * i);
        }
    }
    std::string bitmapPath(int i) const {
        return work / ("game/system/Shot000" + std::to_string(i) + ".bmp");
    }
    std::string destination() const {
        return GetParam().across ? elsewhere / "dest/" : work / "dest/";
    }
    std::string resultFolder() const {
        return std::string(GetParam().mode) == "here" ? work / "game/system/" : destination();
    }
    bool jpegModes() const { return std::string(GetParam().mode) != "move"; }

    pid_t start(bool watch = false) const {
        // Several bitmaps at once whatever the machine's cores, so that a kill also lands while
        // results wait unnamed behind the one being committed.
        std::vector<std::string> args{"-q", "-j", "3", "-m", GetParam().mode, "-d", destination()};
        if (watch) {
            args.push_back("--watch");
        }
        if (GetParam().rename) {
            args.push_back("-r");
        }
        args.push_back(work / "game");
        return startProgram(args);
    }
    static int wait(pid_t pid) {
        int status = 0;
        waitpid(pid, &status, 0);
        return status;
    }

    // How many complete results each bitmap has, and how many broken JPEGs stand in the folder.
    struct Results {
        std::vector<int> complete = std::vector<int>(kBitmaps, 0);
        int broken = 0;
    };
    Results results() const {
        Results found;
        const std::string folder = resultFolder();
        for (const std::string& name : listMatching(folder, jpegModes() ? "*.jpg" : "*.bmp")) {
            if (!jpegModes()) {
                bool whole = false;
                for (int i = 0; i < kBitmaps; ++i) {
                    if (readFile(folder + name) == originals[static_cast<std::size_t>(i)]) {
                        ++found.complete[static_cast<std::size_t>(i)];
                        whole = true;
                    }
                }
                found.broken += whole ? 0 : 1;
                continue;
            }
            const auto picture = djpeg(folder + name);
            if (!picture) {
                ++found.broken;
                continue;
            }
            for (int i = 0; i < kBitmaps; ++i) {
                if (picture->width == widthOf(i) && picture->height == kHeight) {
                    ++found.complete[static_cast<std::size_t>(i)];
                }
            }
        }
        return found;
    }
    // Every screenshot is its unchanged bitmap or has a complete result; with `finished`, every
    // one has exactly one result and no bitmap is left, not even under a private name.
    void expectEveryScreenshot(const Results& found, bool finished) const {
        for (int i = 0; i < kBitmaps; ++i) {
            const bool bitmapThere = exists(bitmapPath(i));
            if (bitmapThere) {
                EXPECT_EQ(readFile(bitmapPath(i)), originals[static_cast<std::size_t>(i)]) << i;
            }
            const int results = found.complete[static_cast<std::size_t>(i)];
            if (!bitmapThere && results == 0) {
                // Taken away under a private name by the kill, it is not lost: the next run
                // finishes it. Its bytes must be whole.
                bool hidden = false;
                for (const std::string& name :
                     listMatching(work / "game/system/", ".pelliwick-*")) {
                    hidden = hidden || readFile(work / "game/system/" + name) ==
                                           originals[static_cast<std::size_t>(i)];
                }
                EXPECT_TRUE(!finished && hidden) << "screenshot " << i << " is lost";
            }
            if (finished) {
                EXPECT_FALSE(bitmapThere) << i;
                EXPECT_EQ(results, 1) << "screenshot " << i << " has " << results << " results";
            }
        }
        if (finished) {
            EXPECT_TRUE(listMatching(work / "game/system/", ".pelliwick-*").empty())
                << "a run left its journal or a screenshot under a private name";
        }
    }

    TempDir work;
    TempDir elsewhere{folderExists("/dev/shm") ? "/dev/shm" : "/tmp"};
    std::vector<std::string> originals;
};

TEST_P(KilledRun, NoScreenshotLostAndTheNextRunFinishesWithoutOverwriting) {
    if (!exists(programPath())) {
        GTEST_SKIP() << "pelliwick-convert is not built";
    }
    // How long one whole run takes, so that the kills spread over all of it.
    lay();
    const auto t0 = Clock::now();
    ASSERT_EQ(wait(start()), 0);
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0);
    expectEveryScreenshot(results(), true);

    std::mt19937 random(
        12345u + static_cast<unsigned>(std::hash<std::string>()(std::string(GetParam().mode) +
                                                                (GetParam().rename ? "r" : ""))));
    // The kills fall at random moments of a window that starts a little past the whole run
    // measured above and then follows the trials themselves: a run that finished before its kill
    // narrows it, a kill that caught one midway widens it again up to where it started. The
    // machine may speed up after that one measure (the tests beside this one end); about four
    // kills in five still land midway, so the count below is reached whatever the load does.
    const double widest = static_cast<double>(whole.count()) * 1.1;
    double window = widest;
    std::uniform_real_distribution<double> share(0.0, 1.0);
    const auto budget = std::chrono::duration<double>(budgetSeconds() / std::size(kConfigs));
    const auto deadline = Clock::now() + budget;
    int trials = 0;
    int killedMidway = 0;
    int trialsWithLeftovers = 0;
    int leftovers = 0;
    // Enough trials killed midway in every mode, and more while the budget lasts. The end is a
    // count of trials, not a time: a loaded machine (the tests run side by side, every commit
    // waits for the disk) takes over a second a trial and must still reach the count.
    const int mostTrials = 8 * kLeastKills;
    while ((Clock::now() < deadline || killedMidway < kLeastKills) && trials < mostTrials &&
           !HasFailure()) {
        lay();
        const pid_t pid = start(GetParam().watch);
        std::this_thread::sleep_for(
            std::chrono::duration<double, std::micro>(share(random) * window));
        kill(pid, SIGKILL);
        const int status = wait(pid);
        ++trials;
        if (!(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)) {
            window *= 0.8;
            continue;  // it had finished already
        }
        window = std::min(widest, window * 1.05);
        ++killedMidway;
        const Results afterKill = results();
        expectEveryScreenshot(afterKill, false);
        if (afterKill.broken > 0) {
            ++trialsWithLeftovers;
            leftovers += afterKill.broken;
        }

        const auto before = snapshot(resultFolder());
        const int second = wait(start());
        EXPECT_TRUE(WIFEXITED(second) && WEXITSTATUS(second) == 0);
        expectEveryScreenshot(results(), true);
        const auto after = snapshot(resultFolder());
        for (const auto& [name, content] : before) {
            const auto there = after.find(name);
            if ((name.ends_with(".bmp") && jpegModes()) || name.starts_with(".pelliwick-")) {
                // The bitmaps themselves, converted and deleted by the second run; the journal and
                // a bitmap a kill caught under its private name, finished by it.
                continue;
            }
            ASSERT_NE(there, after.end()) << name << " was removed by the second run";
            EXPECT_EQ(there->second, content) << name << " was written over";
        }
    }
    std::cout << "[ killed   ] " << GetParam().mode << (GetParam().rename ? " -r" : "")
              << (GetParam().across ? " across file systems" : "")
              << (GetParam().watch ? " watching" : "") << ": " << trials << " trials, "
              << killedMidway << " killed midway (whole run " << whole.count() / 1000 << " ms), "
              << trialsWithLeftovers << " left broken results (" << leftovers << " in all)\n";
    EXPECT_GE(killedMidway, kLeastKills);
    // Where unnamed files are to be had, a result gets its name only once it is whole.
    const int probe = open(resultFolder().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (probe >= 0) {
        close(probe);
        EXPECT_EQ(leftovers, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(EachMode, KilledRun, ::testing::ValuesIn(kConfigs),
                         [](const ::testing::TestParamInfo<Config>& param) {
                             return std::string(param.param.mode) +
                                    (param.param.rename ? "Rename" : "") +
                                    (param.param.across ? "AcrossFileSystems" : "") +
                                    (param.param.watch ? "Watch" : "");
                         });

}  // namespace
}  // namespace pelliwick::test
