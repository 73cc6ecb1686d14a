// Runs killed inside the commit where the file system has neither unnamed files nor a rename that
// refuses to replace (ntfs-3g and bindfs through FUSE), and no hard links either (exFAT through
// FUSE): a result waits under a hidden temporary name until it is named, by a link or by a copy
// into a file made only where nothing stands, and a screenshot is taken away over an empty
// placeholder of ours. The fallbacks are forced on the temporary folder's file system
// (os/folder.h), and met for real on NTFS, exFAT and bindfs mounts of the test's own; btrfs and
// XFS, which have everything, run the same kills. A kill is the child's
// _exit at a step of the commit, so nothing of the run is tidied away; the next run must leave
// every screenshot with exactly one result and nothing under a private name.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <random>
#include <tuple>

#include "base/pathterms.h"
#include "convert/commitjournal.h"
#include "faults/faultsupport.h"
#include "os/folder.h"
#include "support/mountedfilesystem.h"

namespace pelliwick::test {
namespace {

constexpr std::uint32_t kWidth = 40;

// Ends the process, as a kill would, when the commit reaches `at`.
class Killer : public CommitProbe {
public:
    explicit Killer(CommitStep at) : m_at(at) {}
    void reached(CommitStep step, const std::string&) override {
        if (step == m_at) {
            _exit(9);
        }
    }

private:
    CommitStep m_at;
};

struct Mode {
    const char* name;
    int mode;
    const char* nameTemplate = "";  // its folders end in "{name}": the results keep their names
    bool keepOriginal = false;
};
const Mode kModes[] = {{"here", 0},
                       {"dest", 1},
                       {"move", 2},
                       {"destByTemplateOriginalsKept", 1, "{game}/new/{name}", true},
                       {"moveByTemplate", 2, "{game}/new/{name}"}};
// Where the game and the destination lie: the temporary folder with the fallbacks forced, or a
// real mount.
struct Place {
    const char* name;
    std::optional<FileSystemKind> on;
    FolderCapabilities allowed;  // what is left to the folders
    bool copies;                 // a result is named by a copy (no hard links)
};
constexpr FolderCapabilities kEvery{};
const Place kPlaces[] = {{"ForcedWithLinks", std::nullopt, {false, false, true}, false},
                         {"ForcedWithoutLinks", std::nullopt, {false, false, false}, true},
                         {"OnNtfs3g", FileSystemKind::Ntfs3g, kEvery, false},
                         {"OnExfat", FileSystemKind::Exfat, kEvery, true},
                         {"OnBindfs", FileSystemKind::Bindfs, kEvery, false},
                         {"OnBtrfs", FileSystemKind::Btrfs, kEvery, false},
                         {"OnXfs", FileSystemKind::Xfs, kEvery, false}};

// Whether the file system of `folder` has a rename that refuses to replace.
bool renamesWithoutReplacing(const std::string& folder) {
    writeFile(folder + "probe-from", "");
    const bool has = ::renameat2(AT_FDCWD, (folder + "probe-from").c_str(), AT_FDCWD,
                                 (folder + "probe-to").c_str(), RENAME_NOREPLACE) == 0;
    std::filesystem::remove(folder + "probe-from");
    std::filesystem::remove(folder + "probe-to");
    return has;
}

class FallbackKills : public ::testing::TestWithParam<std::tuple<Mode, Place>> {
protected:
    void SetUp() override {
        if (mount != nullptr) {
            MOUNTED_OR_SKIP(*mount);
        }
        std::filesystem::create_directories(work / "game/System");
        std::filesystem::create_directories(work / "shots");
        host.choices.gameDirectory = work / "game";
        host.choices.destination = work / "shots";
        host.choices.mode = conversionModeAt(mode());
        host.choices.nameTemplate = std::get<0>(GetParam()).nameTemplate;
        host.choices.keepOriginal = keeps();
        withholdFolderCapabilities(place().allowed);
    }
    void TearDown() override { withholdFolderCapabilities({}); }

    static int mode() { return std::get<0>(GetParam()).mode; }
    static const Place& place() { return std::get<1>(GetParam()); }
    static bool keeps() { return std::get<0>(GetParam()).keepOriginal; }

    std::string system() const { return work / "game/System/"; }
    std::string results() const {
        if (mode() == 0) {
            return system();
        }
        const std::string folders = folderPart(std::get<0>(GetParam()).nameTemplate);
        return work / "shots/" + (folders.empty() ? "" : "Unreal Tournament 2003/new/");
    }
    // How many files in the result folder are `bitmap` byte for byte: a screenshot moved, or kept
    // beside its result.
    int copiesOf(const std::string& bitmap) const {
        int count = 0;
        for (const std::string& name : listMatching(results(), "*")) {
            const std::string path = results() + name;
            if (!name.starts_with(".") && std::filesystem::is_regular_file(path) &&
                readFile(path) == bitmap) {
                ++count;
            }
        }
        return count;
    }

    void lay() {
        std::filesystem::remove_all(work / "game");
        std::filesystem::remove_all(work / "shots");
        std::filesystem::create_directories(work / "game/System");
        std::filesystem::create_directories(work / "shots");
        writeFile(system() + "Shot0001.bmp", m_bitmap);
    }

    // A run in a child process that ends at `step`; true when it got there.
    bool killedAt(CommitStep step) {
        const pid_t child = fork();
        if (child == 0) {
            Killer killer(step);
            RunOptions options;
            options.probe = &killer;
            try {
                convertScreenshots(host.choices, nullptr, options);
            } catch (...) {
            }
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 9;
    }

    // The screenshot's results (a JPEG of its size, or the moved bitmap byte for byte), and
    // whether it still stands as its bitmap.
    int resultCount() const {
        int count = 0;
        for (const std::string& name : listMatching(results(), "*")) {
            const std::string path = results() + name;
            if (name.starts_with(".") || !std::filesystem::is_regular_file(path)) {
                continue;
            }
            if (mode() == 2) {
                count += readFile(path) == m_bitmap ? 1 : 0;
            } else if (name.ends_with(".jpg")) {
                const auto picture = djpeg(path);
                count += picture && picture->width == kWidth ? 1 : 0;
            }
        }
        return count;
    }
    // What stands in a folder beside the screenshots' and results' own names.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> found;
        for (const std::string& folder : {system(), results()}) {
            for (const std::string& name : listMatching(folder, "*")) {
                if (name != "Shot0001.bmp" && name != "Shot0001.jpg") {
                    found.push_back(name);
                }
            }
            if (mode() == 0) {
                break;  // the results stand beside the screenshots
            }
        }
        return found;
    }
    // The record the killed run left in the journal.
    std::optional<CommitRecord> journalRecord() const {
        return parseRecord(readFile(system() + ".pelliwick-journal"));
    }

    const MountedFileSystem* mount = place().on ? &MountedFileSystem::shared(*place().on) : nullptr;
    TempDir work{mount != nullptr && mount->mounted() ? mount->path() : ""};
    FakeWindow host;
    const std::string m_bitmap = noiseBitmap(kWidth, 30, 1);
};

// Killed at each step, and killed inside the taking away while our empty placeholder holds the
// private name (the screenshot not yet renamed over it): one result, no second one, no empty
// bitmap put back, nothing hidden left behind.
TEST_P(FallbackKills, TheNextRunLeavesExactlyOneResult) {
    // What the kill leaves beside what the step itself leaves: a kill inside a call.
    enum class Also {
        Nothing,
        Placeholder,  // our empty placeholder at the private name, the screenshot not yet over it
        CopyMade,     // the copy's file made, empty, before the journal knew its inode
        CopyCut,      // the copy's file holding only part of the result
    };
    const struct {
        const char* name;
        CommitStep step;
        Also also;
        bool copyOnly;  // only where a copy names the result
    } cases[] = {
        {"before naming", CommitStep::BeforeNaming, Also::Nothing, false},
        {"copy's name recorded", CommitStep::CopyTried, Also::Nothing, true},
        {"copy's file made, not yet recorded", CommitStep::CopyTried, Also::CopyMade, true},
        {"copy's file made and recorded", CommitStep::CopyMade, Also::Nothing, true},
        {"copy cut short", CommitStep::CopyMade, Also::CopyCut, true},
        {"named", CommitStep::Named, Also::Nothing, false},
        {"flushed", CommitStep::Flushed, Also::Nothing, false},
        {"keeping the original", CommitStep::Keeping, Also::Nothing, false},
        {"before taking away", CommitStep::BeforeTakingAway, Also::Nothing, false},
        {"while the placeholder holds the private name", CommitStep::BeforeTakingAway,
         Also::Placeholder, false},
        {"taken away", CommitStep::TakenAway, Also::Nothing, false},
    };
    const bool copies = place().copies;
    for (const auto& c : cases) {
        if ((c.copyOnly && !copies) || (c.step == CommitStep::Keeping && !keeps())) {
            continue;
        }
        SCOPED_TRACE(c.name);
        lay();
        if (!killedAt(c.step)) {
            // A move on a file system with a rename that refuses to replace is that one rename:
            // it names the bitmap and takes it away at once, and has no step between; so is the
            // carry of an original kept beside its result.
            const bool carried =
                mode() == 2 || (keeps() && c.step != CommitStep::Named &&
                                c.step != CommitStep::Flushed && c.step != CommitStep::Keeping);
            ASSERT_TRUE(carried && c.step != CommitStep::BeforeNaming &&
                        renamesWithoutReplacing(system()))
                << "the run never reached the step";
            EXPECT_EQ(resultCount(), 1);
            EXPECT_EQ(copiesOf(m_bitmap), keeps() || mode() == 2 ? 1 : 0);
            EXPECT_EQ(leftovers(), std::vector<std::string>{});
            continue;
        }
        const auto record = journalRecord();
        if (c.also == Also::Placeholder) {
            ASSERT_TRUE(record);
            const int fd = open((system() + record->privateName()).c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            ASSERT_GE(fd, 0);
            close(fd);
        } else if (c.also == Also::CopyMade) {
            ASSERT_TRUE(record && !record->resultName.empty());
            writeFile(results() + record->resultName, "");
        } else if (c.also == Also::CopyCut) {
            ASSERT_TRUE(record && !record->resultName.empty());
            std::string hidden;
            for (const std::string& name : listMatching(results(), ".pelliwick-*.tmp")) {
                hidden = readFile(results() + name);
            }
            ASSERT_FALSE(hidden.empty());
            const int fd = open((results() + record->resultName).c_str(), O_WRONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(write(fd, hidden.data(), hidden.size() / 2),
                      static_cast<ssize_t>(hidden.size() / 2));
            close(fd);
        }
        RecordingObserver observer;
        convertScreenshots(host.choices, &observer);
        EXPECT_EQ(resultCount(), 1);
        const bool stays = exists(system() + "Shot0001.bmp");
        EXPECT_FALSE(stays) << "the screenshot stays beside its result";
        if (keeps()) {
            EXPECT_EQ(copiesOf(m_bitmap), 1) << "the original is not kept once";
        }
        EXPECT_EQ(leftovers(), std::vector<std::string>{});
    }
}

// Killed at random moments, as the kill soak does the program itself: the run is a child of the
// test, with the fallbacks forced, killed while it works on several screenshots at once. After the
// next run every screenshot has exactly one whole result and nothing stands under a hidden name.
TEST_P(FallbackKills, RandomKillsLeaveExactlyOneResult) {
    constexpr int kShots = 5;
    const int leastKills = kUnderAddressSanitizer ? 5 : 25;
    // Each screenshot told by its width.
    std::vector<std::string> bitmaps;
    for (int i = 0; i < kShots; ++i) {
        bitmaps.push_back(
            noiseBitmap(kWidth + static_cast<std::uint32_t>(i), 30, static_cast<std::uint32_t>(i)));
    }
    const auto layMany = [&] {
        lay();
        std::filesystem::remove(system() + "Shot0001.bmp");
        for (int i = 0; i < kShots; ++i) {
            const std::string path = system() + "Shot000" + std::to_string(i) + ".bmp";
            writeFile(path, bitmaps[static_cast<std::size_t>(i)]);
            test::setModificationTime(path, 1057332622 + 10 * i);
        }
    };
    const auto resultsOf = [&] {
        std::vector<int> count(kShots, 0);
        for (const std::string& name : listMatching(results(), "*")) {
            const std::string path = results() + name;
            if (name.starts_with(".") || !std::filesystem::is_regular_file(path)) {
                continue;
            }
            for (int i = 0; i < kShots; ++i) {
                if (mode() == 2 ? readFile(path) == bitmaps[static_cast<std::size_t>(i)]
                                : name.ends_with(".jpg") && [&] {
                                      const auto picture = djpeg(path);
                                      return picture && picture->width == kWidth + i;
                                  }()) {
                    ++count[static_cast<std::size_t>(i)];
                }
            }
        }
        return count;
    };
    const auto start = [&] {
        const pid_t child = fork();
        if (child == 0) {
            RunOptions options;
            options.jobs = 3;
            try {
                convertScreenshots(host.choices, nullptr, options);
            } catch (...) {
            }
            _exit(0);
        }
        return child;
    };
    const auto waitFor = [](pid_t child) {
        int status = 0;
        waitpid(child, &status, 0);
        return status;
    };
    layMany();
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(waitFor(start()), 0);
    const double whole =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    std::mt19937 random(static_cast<unsigned>(mode() * 7) +
                        static_cast<unsigned>(std::hash<std::string>()(place().name)));
    // The kills fall within a window that follows the trials, as in the kill soak of the program
    // itself: a run that ended before its kill narrows it, one killed midway widens it again up to
    // a little past the whole run measured, so that most kills land midway whatever the load.
    const double widest = whole * 1.1;
    double window = widest;
    std::uniform_real_distribution<double> share(0.0, 1.0);
    int killed = 0;
    for (int trial = 0; trial < 8 * leastKills && killed < leastKills && !HasFailure(); ++trial) {
        layMany();
        const pid_t child = start();
        usleep(static_cast<useconds_t>(share(random) * window));
        kill(child, SIGKILL);
        const int status = waitFor(child);
        if (WIFSIGNALED(status)) {
            ++killed;
            window = std::min(widest, window * 1.05);
        } else {
            window *= 0.8;
        }
        convertScreenshots(host.choices, nullptr);
        EXPECT_EQ(resultsOf(), std::vector<int>(kShots, 1)) << "trial " << trial;
        for (int i = 0; i < kShots; ++i) {
            EXPECT_FALSE(exists(system() + "Shot000" + std::to_string(i) + ".bmp")) << i;
            if (keeps()) {
                EXPECT_EQ(copiesOf(bitmaps[static_cast<std::size_t>(i)]), 1)
                    << "trial " << trial << ": the original of " << i << " is not kept once";
            }
        }
        for (const std::string& folder : {system(), results()}) {
            EXPECT_EQ(listMatching(folder, ".pelliwick-*"), std::vector<std::string>{}) << folder;
        }
    }
    if (!HasFailure()) {
        EXPECT_GE(killed, leastKills);
    }
}

void PrintTo(const Mode& mode, std::ostream* out) {
    *out << mode.name;
}
void PrintTo(const Place& place, std::ostream* out) {
    *out << place.name;
}

INSTANTIATE_TEST_SUITE_P(EachModeAndPlace, FallbackKills,
                         ::testing::Combine(::testing::ValuesIn(kModes),
                                            ::testing::ValuesIn(kPlaces)),
                         [](const ::testing::TestParamInfo<std::tuple<Mode, Place>>& param) {
                             return std::string(std::get<0>(param.param).name) +
                                    std::get<1>(param.param).name;
                         });

}  // namespace
}  // namespace pelliwick::test
