// pelliwick-convert killed (SIGKILL) at a random moment, many times over, in each mode with and
// without the timestamp rename, and as a watch (--watch) in the middle of its first pass.
// Afterwards every screenshot exists as its unchanged bitmap or as a complete result (a JPEG that
// djpeg decodes to the bitmap's size, or the moved bitmap byte for byte), never neither; a second
// run then finishes the job without changing any file already in the result folder, and leaves
// every screenshot with exactly one result: a kill between a result's naming and its screenshot's
// removal must not make the second run convert it again. Broken results left by a kill are
// counted and printed; where the file system has unnamed files there must be none.
//
// Every complete result bears its screenshot's last-write time, to the second: the capture time
// is all the player has to tell the shots apart, and a kill must not cost it.
//
// Each mode runs at least kLeastKills trials that were killed midway (40; 10 under
// AddressSanitizer), and more while the time budget lasts: PELLIWICK_KILL_SECONDS (default 36)
// seconds in all. A slow machine takes longer rather than fewer.
//
// The same soak runs with the game and the destination on real NTFS (ntfs-3g), exFAT
// (exfat-fuse), bindfs, btrfs and XFS mounts (support/mountedfilesystem.h), in the modes whose
// paths differ there, with fewer kills each (kLeastKillsOnMounts) and a budget of their own,
// PELLIWICK_KILL_MOUNT_SECONDS (default 40) in all. And there the program also runs under strace,
// which holds each call that gives a file its name (kNamingCalls) for a while before and after it,
// and the kill falls while one is held: a kill inside the very step a random moment seldom hits.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <thread>

#include <sys/syscall.h>

#include <fstream>
#include <optional>
#include <set>

#include "faults/faultsupport.h"
#include "support/mountedfilesystem.h"
#include "support/runprogram.h"

namespace pelliwick::test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBitmaps = 6;
// Under AddressSanitizer (two instrumented processes, a build without optimisation) the soak looks
// for memory faults on the paths a kill leaves, for which fewer kills do. The count that proves
// the promise is the plain build's.
constexpr int kLeastKills = kUnderAddressSanitizer ? 10 : 40;
constexpr int kLeastKillsOnMounts = kUnderAddressSanitizer ? 5 : 20;
constexpr int kLeastKillsInsideNaming = kUnderAddressSanitizer ? 3 : 8;
constexpr std::uint32_t kHeight = 160;
std::uint32_t widthOf(int i) {
    return 240 + static_cast<std::uint32_t>(i);  // tells a result's bitmap by its width
}

double budgetSeconds(const char* variable = "PELLIWICK_KILL_SECONDS", double byDefault = 36.0) {
    const char* text = std::getenv(variable);
    return text ? std::atof(text) : byDefault;
}
double mountBudgetSeconds() {
    return budgetSeconds("PELLIWICK_KILL_MOUNT_SECONDS", 40.0);
}
std::int64_t capturedAt(int i) {
    return 1057332622 + 10 * i;  // whole seconds, which every file system here keeps
}

struct Config {
    const char* mode;
    bool rename;
    bool across = false;  // the destination on another file system (/dev/shm)
    bool watch = false;   // killed while watching; the run that finishes is a single one
    std::optional<FileSystemKind> on = std::nullopt;  // the game and destination on this mount
    bool byTemplate = false;    // results laid out by kTemplate under the destination
    bool keepOriginal = false;  // each screenshot kept beside its result
};
// Folders by game and date, and names to the minute, which the screenshots share two to six at a
// time: taken names numbered in the folders a kill may have made.
constexpr const char* kTemplate = "{game}/%Y/%m/%d_%H%M";
constexpr const char* kTemplateFolders = "Unreal Tournament 2003/2003/07/";
const Config kConfigs[] = {{"here", false},
                           {"here", true},
                           {"dest", false},
                           {"dest", true},
                           {"move", false},
                           {"move", true},
                           {"move", false, true},
                           {"here", false, false, true},
                           {"dest", true, false, true},
                           {"dest", false, false, false, std::nullopt, true, true},
                           {"move", false, true, false, std::nullopt, true},
                           {"dest", false, false, true, std::nullopt, true, true}};

// On each mount, every mode with and without the timestamp names: a result named beside its
// screenshot or in another folder, a bitmap moved, each under its own name or a timestamp one.
std::vector<Config> onEveryMount(const std::vector<Config>& modes) {
    std::vector<Config> configs;
    for (const FileSystemKind kind : kRealFileSystems) {
        for (Config config : modes) {
            config.on = kind;
            configs.push_back(config);
        }
    }
    return configs;
}
const std::vector<Config> kMountConfigs =
    onEveryMount({{"here", false},
                  {"here", true},
                  {"dest", false},
                  {"dest", true},
                  {"move", false},
                  {"move", true},
                  {"dest", false, false, false, std::nullopt, true, true}});
const std::vector<Config> kTracedConfigs = onEveryMount({{"here", false}, {"move", true}});

std::string testName(const ::testing::TestParamInfo<Config>& param) {
    return std::string(param.param.mode) + (param.param.rename ? "Rename" : "") +
           (param.param.byTemplate ? "ByTemplate" : "") +
           (param.param.keepOriginal ? "OriginalsKept" : "") +
           (param.param.across ? "AcrossFileSystems" : "") + (param.param.watch ? "Watch" : "") +
           (param.param.on ? std::string("On") + identifierOf(*param.param.on) : "");
}
std::string describe(const Config& config) {
    return std::string(config.mode) + (config.rename ? " -r" : "") +
           (config.byTemplate ? std::string(" --template ") + kTemplate : "") +
           (config.keepOriginal ? " --keep-original" : "") +
           (config.across ? " across file systems" : "") + (config.watch ? " watching" : "") +
           (config.on ? std::string(" on ") + nameOf(*config.on) : "");
}
void PrintTo(const Config& config, std::ostream* out) {
    *out << describe(config);
}

class KilledRun : public ::testing::TestWithParam<Config> {
protected:
    void SetUp() override {
        if (!exists(programPath())) {
            GTEST_SKIP() << "pelliwick-convert is not built";
        }
        if (mount != nullptr) {
            MOUNTED_OR_SKIP(*mount);
        }
    }
    void lay(int count = kBitmaps) {
        bitmaps = count;
        std::filesystem::remove_all(work.path() + "game");
        std::filesystem::remove_all(destination());
        std::filesystem::create_directories(work / "game/system");
        std::filesystem::create_directories(destination());
        originals.clear();
        for (int i = 0; i < bitmaps; ++i) {
            const std::string path = bitmapPath(i);
            originals.push_back(noiseBitmap(widthOf(i), kHeight, static_cast<std::uint32_t>(i)));
            writeFile(path, originals.back());
            setModificationTime(path, capturedAt(i));
        }
    }
    std::string bitmapPath(int i) const {
        return work / ("game/system/Shot000" + std::to_string(i) + ".bmp");
    }
    std::string destination() const {
        return GetParam().across ? elsewhere / "dest/" : work / "dest/";
    }
    std::string resultFolder() const {
        if (std::string(GetParam().mode) == "here") {
            return work / "game/system/";
        }
        return destination() + (GetParam().byTemplate ? kTemplateFolders : "");
    }
    bool jpegModes() const { return std::string(GetParam().mode) != "move"; }

    std::vector<std::string> arguments(bool watch = false) const {
        // Several bitmaps at once whatever the machine's cores, so that a kill also lands while
        // results wait unnamed behind the one being committed.
        std::vector<std::string> args{"-q", "-j", "3", "-m", GetParam().mode, "-d", destination()};
        if (watch) {
            args.push_back("--watch");
        }
        if (GetParam().rename) {
            args.push_back("-r");
        }
        if (GetParam().byTemplate) {
            args.insert(args.end(), {"--template", kTemplate});
        }
        if (GetParam().keepOriginal) {
            args.push_back("--keep-original");
        }
        args.push_back(work / "game");
        return args;
    }
    pid_t start(bool watch = false) const { return startProgram(arguments(watch)); }
    static int wait(pid_t pid) {
        int status = 0;
        waitpid(pid, &status, 0);
        return status;
    }

    // How many complete results each bitmap has, and how many broken JPEGs stand in the folder.
    struct Results {
        std::vector<int> complete = std::vector<int>(kBitmaps, 0);  // by bitmap, up to kBitmaps
        std::vector<int> kept = std::vector<int>(kBitmaps, 0);      // originals beside results
        int broken = 0;
        std::set<std::string> brokenNames;    // a copy cut short under its name (exFAT)
        std::vector<std::string> wrongTimes;  // complete results that lost the capture time
    };
    static void checkTime(Results& found, const std::string& path, int i) {
        struct stat status {};
        if (::stat(path.c_str(), &status) != 0 || status.st_mtim.tv_sec != capturedAt(i)) {
            found.wrongTimes.push_back(path + " bears " + std::to_string(status.st_mtim.tv_sec) +
                                       ", its screenshot " + std::to_string(capturedAt(i)));
        }
    }
    Results results() const {
        Results found;
        const std::string folder = resultFolder();
        if (GetParam().keepOriginal) {
            for (const std::string& name : listMatching(folder, "*.bmp")) {
                for (int i = 0; i < bitmaps; ++i) {
                    if (readFile(folder + name) == originals[static_cast<std::size_t>(i)]) {
                        ++found.kept[static_cast<std::size_t>(i)];
                        checkTime(found, folder + name, i);
                    }
                }
            }
        }
        for (const std::string& name : listMatching(folder, jpegModes() ? "*.jpg" : "*.bmp")) {
            if (!jpegModes()) {
                bool whole = false;
                for (int i = 0; i < bitmaps; ++i) {
                    if (readFile(folder + name) == originals[static_cast<std::size_t>(i)]) {
                        ++found.complete[static_cast<std::size_t>(i)];
                        checkTime(found, folder + name, i);
                        whole = true;
                    }
                }
                if (!whole) {
                    ++found.broken;
                    found.brokenNames.insert(name);
                }
                continue;
            }
            const auto picture = djpeg(folder + name);
            if (!picture) {
                ++found.broken;
                found.brokenNames.insert(name);
                continue;
            }
            for (int i = 0; i < bitmaps; ++i) {
                if (picture->width == widthOf(i) && picture->height == kHeight) {
                    ++found.complete[static_cast<std::size_t>(i)];
                    checkTime(found, folder + name, i);
                }
            }
        }
        return found;
    }
    // Every screenshot is its unchanged bitmap or has a complete result; with `finished`, every
    // one has exactly one result and no bitmap is left, not even under a private name.
    void expectEveryScreenshot(const Results& found, bool finished) const {
        if (finished) {
            // A copy killed between its last byte and its time (exFAT) bears the copy's time until
            // the next run gives it its screenshot's.
            EXPECT_EQ(found.wrongTimes, std::vector<std::string>{});
        }
        for (int i = 0; i < bitmaps; ++i) {
            const bool bitmapThere = exists(bitmapPath(i));
            if (bitmapThere) {
                EXPECT_EQ(readFile(bitmapPath(i)), originals[static_cast<std::size_t>(i)]) << i;
            }
            const int results = found.complete[static_cast<std::size_t>(i)];
            const int kept = found.kept[static_cast<std::size_t>(i)];
            // Taken away under a private name by the kill, it is not lost: the next run finishes
            // it. Its bytes must be whole.
            const auto hidden = [&] {
                bool there = false;
                for (const std::string& name :
                     listMatching(work / "game/system/", ".pelliwick-*")) {
                    there = there || readFile(work / "game/system/" + name) ==
                                         originals[static_cast<std::size_t>(i)];
                }
                return there;
            };
            if (!bitmapThere && results == 0) {
                EXPECT_TRUE(!finished && hidden()) << "screenshot " << i << " is lost";
            }
            if (GetParam().keepOriginal) {
                // Kept beside its result, or still where it was: never neither, never twice.
                EXPECT_LE(kept, 1) << "screenshot " << i << " is kept " << kept << " times";
                if (!bitmapThere && kept == 0) {
                    EXPECT_TRUE(!finished && hidden()) << "the original of " << i << " is lost";
                }
                if (kept == 1) {
                    EXPECT_EQ(results, 1) << "screenshot " << i << " is kept without its result";
                }
            }
            if (finished) {
                EXPECT_FALSE(bitmapThere) << i;
                if (GetParam().keepOriginal) {
                    EXPECT_EQ(kept, 1) << "screenshot " << i << " is not kept";
                }
                EXPECT_EQ(results, 1) << "screenshot " << i << " has " << results << " results";
            }
        }
        if (finished) {
            for (const std::string& folder : {work / "game/system/", resultFolder()}) {
                EXPECT_EQ(listMatching(folder, ".pelliwick-*"), std::vector<std::string>{})
                    << "a run left its journal, a screenshot or a result under a private name in "
                    << folder;
            }
        }
    }

    // A run after a kill leaves every screenshot with exactly one result, and every file it
    // found in the result folder as it was.
    void expectTheNextRunFinishes(const Results& afterKill) const {
        const auto before = snapshot(resultFolder());
        const ProgramResult second = runProgram(arguments());
        EXPECT_EQ(second.status, 0) << second.err;
        expectEveryScreenshot(results(), true);
        const auto after = snapshot(resultFolder());
        for (const auto& [name, content] : before) {
            const auto there = after.find(name);
            if ((name.ends_with(".bmp") && jpegModes()) || name.starts_with(".pelliwick-")) {
                // The bitmaps themselves, converted and deleted by the second run; the journal and
                // a bitmap a kill caught under its private name, finished by it.
                continue;
            }
            if (afterKill.brokenNames.contains(name)) {
                // A copy of ours cut short, which the journal knows: removed, its name free again.
                continue;
            }
            ASSERT_NE(there, after.end()) << name << " was removed by the second run";
            EXPECT_EQ(there->second, content) << name << " was written over";
        }
    }

    const MountedFileSystem* mount =
        GetParam().on ? &MountedFileSystem::shared(*GetParam().on) : nullptr;
    TempDir work{mount != nullptr && mount->mounted() ? mount->path() : ""};
    TempDir elsewhere{folderExists("/dev/shm") ? "/dev/shm" : "/tmp"};
    std::vector<std::string> originals;
    int bitmaps = kBitmaps;  // how many the last lay() laid
};

TEST_P(KilledRun, NoScreenshotLostAndTheNextRunFinishesWithoutOverwriting) {
    const bool onMount = GetParam().on.has_value();
    const int leastKills = onMount ? kLeastKillsOnMounts : kLeastKills;
    // How long one whole run takes, so that the kills spread over all of it.
    lay();
    const auto t0 = Clock::now();
    ASSERT_EQ(wait(start()), 0);
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0);
    expectEveryScreenshot(results(), true);

    std::mt19937 random(12345u + static_cast<unsigned>(std::hash<std::string>()(
                                     std::string(GetParam().mode) + (GetParam().rename ? "r" : "") +
                                     (GetParam().on ? nameOf(*GetParam().on) : ""))));
    // The kills fall at random moments of a window that starts a little past the whole run
    // measured above and then follows the trials themselves: a run that finished before its kill
    // narrows it, a kill that caught one midway widens it again up to where it started. The
    // machine may speed up after that one measure (the tests beside this one end); about four
    // kills in five still land midway, so the count below is reached whatever the load does.
    const double widest = static_cast<double>(whole.count()) * 1.1;
    double window = widest;
    std::uniform_real_distribution<double> share(0.0, 1.0);
    const auto budget = std::chrono::duration<double>(
        onMount ? mountBudgetSeconds() / static_cast<double>(kMountConfigs.size())
                : budgetSeconds() / static_cast<double>(std::size(kConfigs)));
    const auto deadline = Clock::now() + budget;
    int trials = 0;
    int killedMidway = 0;
    int trialsWithLeftovers = 0;
    int leftovers = 0;
    // Enough trials killed midway in every mode, and more while the budget lasts. The end is a
    // count of trials, not a time: a loaded machine (the tests run side by side, every commit
    // waits for the disk) takes over a second a trial and must still reach the count.
    const int mostTrials = 8 * leastKills;
    while ((Clock::now() < deadline || killedMidway < leastKills) && trials < mostTrials &&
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

        expectTheNextRunFinishes(afterKill);
    }
    std::cout << "[ killed   ] " << describe(GetParam()) << ": " << trials << " trials, "
              << killedMidway << " killed midway (whole run " << whole.count() / 1000 << " ms), "
              << trialsWithLeftovers << " left broken results (" << leftovers << " in all)\n";
    if (!HasFailure()) {  // a failure ends the trials early, and says why itself
        EXPECT_GE(killedMidway, leastKills);
    }
    // A result gets its name only once it is whole, but where a copy names it: a file system
    // with neither hard links nor a rename that refuses to replace (exFAT).
    if (GetParam().on != FileSystemKind::Exfat) {
        EXPECT_EQ(leftovers, 0);
    }
}

// The calls that give a result or a bitmap its name, or take a bitmap away under a private one:
// strace holds each of them, and only them, for kHeld before it enters the kernel and again
// after it returns. A file system on which the program names results some other way (an exclusive
// open of the final name) adds that call here.
struct NamingCall {
    const char* name;
    long number;
};
// exFAT names a result by copying it into a file made with an exclusive create, and ends that by
// letting the hidden one go (unlinkat): that last call is held, as are the removals of a bitmap.
const NamingCall kNamingCalls[] = {{"linkat", SYS_linkat},
                                   {"renameat2", SYS_renameat2},
                                   {"renameat", SYS_renameat},
                                   {"unlinkat", SYS_unlinkat}};
// Long beside the few milliseconds between two looks at the program, short beside a run.
constexpr auto kHeld = std::chrono::milliseconds(100);
constexpr int kTracedBitmaps = 3;

// What the kernel tells in a file of /proc, or nothing once the process is gone.
std::string readProc(const std::string& path) {
    std::ifstream in(path);
    std::string text;
    std::getline(in, text, '\0');
    return text;
}

// The id of the process whose parent is `parent`, or -1.
pid_t childOf(pid_t parent) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const std::string stat = readProc(entry.path() / "stat");
        const std::size_t end = stat.rfind(')');
        if (end == std::string::npos) {
            continue;
        }
        char state = 0;
        int ppid = 0;
        if (std::sscanf(stat.c_str() + end + 1, " %c %d", &state, &ppid) == 2 && ppid == parent) {
            return static_cast<pid_t>(std::atoi(name.c_str()));
        }
    }
    return -1;
}

// Whether a thread of `program` is held by the tracer in one of the naming calls.
bool heldInNamingCall(pid_t program) {
    std::error_code error;
    const std::string tasks = "/proc/" + std::to_string(program) + "/task";
    for (const auto& entry : std::filesystem::directory_iterator(tasks, error)) {
        const std::string stat = readProc(entry.path() / "stat");
        const std::size_t end = stat.rfind(')');
        if (end == std::string::npos || stat.size() < end + 3 || stat[end + 2] != 't') {
            continue;  // not stopped by the tracer
        }
        const long number = std::atol(readProc(entry.path() / "syscall").c_str());
        for (const NamingCall& call : kNamingCalls) {
            if (call.number == number) {
                return true;
            }
        }
    }
    return false;
}

// Whether any thread of the process is still there but a zombie: a killed process's first thread
// can be a zombie while its others are still ending, and holding its descriptors and their locks.
bool alive(pid_t pid) {
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        const std::string stat = readProc(entry.path() / "stat");
        const std::size_t end = stat.rfind(')');
        if (end != std::string::npos && stat.size() > end + 2 && stat[end + 2] != 'Z' &&
            stat[end + 2] != 'X') {
            return true;
        }
    }
    return false;
}

class KilledInsideNaming : public KilledRun {
protected:
    // The program under strace, in a process group of its own that one kill ends whole; the
    // program itself ends with strace (setpriv), strace with the test.
    pid_t startTraced() const {
        std::string calls;
        for (const NamingCall& call : kNamingCalls) {
            calls += (calls.empty() ? "" : ",") + std::string(call.name);
        }
        const std::string held =
            std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(kHeld).count());
        std::vector<std::string> args{
            "-f",
            "-qq",
            "--seccomp-bpf",
            "-e",
            "trace=" + calls,
            "-e",
            "signal=none",
            "-e",
            "inject=" + calls + ":delay_enter=" + held + ":delay_exit=" + held,
            "-o",
            "/dev/null",
            "--",
            "setpriv",
            "--pdeathsig",
            "KILL",
            "--",
            programPath(),
            "-q",
            "-j",
            "3",
            "-m",
            GetParam().mode,
            "-d",
            destination()};
        if (GetParam().rename) {
            args.push_back("-r");
        }
        if (GetParam().byTemplate) {
            args.insert(args.end(), {"--template", kTemplate});
        }
        if (GetParam().keepOriginal) {
            args.push_back("--keep-original");
        }
        args.push_back(work / "game");
        const pid_t parent = getpid();
        const pid_t child = fork();
        if (child == 0) {
            ::setpgid(0, 0);
            std::string strace = "/usr/bin/strace";
            execProgram(parent, strace, args, -1, -1);
        }
        ::setpgid(child, child);
        return child;
    }
    // Follows a traced run, counting the times it is held in a naming call, and at the `at`-th
    // kills it there, in the hold before the call or, with `after`, in the one after it; the
    // count reached when it was not killed. `held` tells whether the kill found the call held.
    int followAndKill(pid_t strace, int at, bool after, bool& killed, bool& held) const {
        killed = held = false;
        pid_t program = -1;
        int count = 0;
        bool wasHeld = false;
        for (;;) {
            int status = 0;
            if (::waitpid(strace, &status, WNOHANG) == strace) {
                return count;
            }
            if (program < 0) {
                program = childOf(strace);
            }
            const bool now = program > 0 && heldInNamingCall(program);
            if (now && !wasHeld && ++count == at) {
                if (after) {
                    std::this_thread::sleep_for(kHeld * 3 / 2);
                }
                held = heldInNamingCall(program);
                ::kill(-strace, SIGKILL);
                ::waitpid(strace, &status, 0);
                killed = true;
                // Not our child: the kill has landed once the kernel has taken it down.
                while (alive(program)) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                return count;
            }
            wasHeld = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
};

TEST_P(KilledInsideNaming, NoScreenshotLostAndTheNextRunFinishesWithoutOverwriting) {
    if (::access("/usr/bin/strace", X_OK) != 0 || !mounting::toolInstalled("setpriv")) {
        if (everyMountRequired()) {
            FAIL() << "strace or setpriv is not installed (make test installs them)";
        }
        GTEST_SKIP() << "strace or setpriv is not installed (make test installs them)";
    }
    // How often a whole run is held, so that the kills spread over all of its naming calls.
    // A look at the program may miss it while the machine is loaded; the count only spreads the
    // kills, so a few runs are let to find it.
    bool killed = false;
    bool held = false;
    int calls = 0;
    for (int run = 0; run < 5 && calls == 0; ++run) {
        lay(kTracedBitmaps);
        calls = followAndKill(startTraced(), 0, false, killed, held);
        expectEveryScreenshot(results(), true);
    }
    ASSERT_GT(calls, 0) << "no run was seen held in a naming call";

    std::mt19937 random(54321u +
                        static_cast<unsigned>(std::hash<std::string>()(describe(GetParam()))));
    const auto deadline =
        Clock::now() + std::chrono::duration<double>(mountBudgetSeconds() /
                                                     static_cast<double>(kTracedConfigs.size()));
    int trials = 0;
    int killedHeld = 0;
    while ((Clock::now() < deadline || killedHeld < kLeastKillsInsideNaming) &&
           trials < 8 * kLeastKillsInsideNaming && !HasFailure()) {
        lay(kTracedBitmaps);
        const int at = std::uniform_int_distribution<int>(1, calls)(random);
        const bool after = std::uniform_int_distribution<int>(0, 1)(random) == 1;
        followAndKill(startTraced(), at, after, killed, held);
        ++trials;
        if (!killed) {
            continue;  // the run was held fewer times than the first
        }
        killedHeld += held ? 1 : 0;
        const Results afterKill = results();
        expectEveryScreenshot(afterKill, false);
        expectTheNextRunFinishes(afterKill);
    }
    std::cout << "[ killed   ] " << describe(GetParam()) << " inside naming calls: " << trials
              << " trials, " << killedHeld << " killed while a call was held (" << calls
              << " held calls a run)\n";
    if (!HasFailure()) {
        EXPECT_GE(killedHeld, kLeastKillsInsideNaming);
    }
}

INSTANTIATE_TEST_SUITE_P(EachMode, KilledRun, ::testing::ValuesIn(kConfigs), testName);
INSTANTIATE_TEST_SUITE_P(EachFileSystem, KilledInsideNaming, ::testing::ValuesIn(kTracedConfigs),
                         testName);
INSTANTIATE_TEST_SUITE_P(EachFileSystem, KilledRun, ::testing::ValuesIn(kMountConfigs), testName);

}  // namespace
}  // namespace pelliwick::test
