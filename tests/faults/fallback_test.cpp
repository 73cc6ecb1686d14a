// Runs killed inside the commit where the file system has neither unnamed files nor a rename that
// refuses to replace (ntfs-3g, exFAT and bindfs through FUSE): a result waits under a hidden
// temporary name until it is named, and a screenshot is taken away over an empty placeholder of
// ours. The fallbacks are forced on the temporary folder's file system (os/fileops.h), and met
// for real on NTFS, exFAT and bindfs mounts of the test's own; btrfs and XFS, which have
// everything, run the same kills. A kill is the child's _exit at a step of the commit, so nothing
// of the run is tidied away; the next run must leave every screenshot with exactly one result and
// nothing under a private name.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <tuple>

#include "convert/commitjournal.h"
#include "faults/faultsupport.h"
#include "os/fileops.h"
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

// Whether the file system of `folder` has a rename that refuses to replace.
bool renamesWithoutReplacing(const std::string& folder) {
    writeFile(folder + "probe-from", "");
    const bool has = ::renameat2(AT_FDCWD, (folder + "probe-from").c_str(), AT_FDCWD,
                                 (folder + "probe-to").c_str(), RENAME_NOREPLACE) == 0;
    std::filesystem::remove(folder + "probe-from");
    std::filesystem::remove(folder + "probe-to");
    return has;
}

struct Mode {
    const char* name;
    int mode;
};
const Mode kModes[] = {{"here", 0}, {"dest", 1}, {"move", 2}};

// Where the game and the destination lie: the temporary folder with the fallbacks forced, or a
// real mount.
struct Place {
    const char* name;
    std::optional<FileSystemKind> on;
};
const Place kPlaces[] = {{"Forced", std::nullopt},
                         {"OnNtfs3g", FileSystemKind::Ntfs3g},
                         {"OnExfat", FileSystemKind::Exfat},
                         {"OnBindfs", FileSystemKind::Bindfs},
                         {"OnBtrfs", FileSystemKind::Btrfs},
                         {"OnXfs", FileSystemKind::Xfs}};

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
        if (mount == nullptr) {
            actWithoutUnnamedFilesOrNoReplace(true);
        }
    }
    void TearDown() override { actWithoutUnnamedFilesOrNoReplace(false); }

    int mode() const { return std::get<0>(GetParam()).mode; }
    std::string system() const { return work / "game/System/"; }
    std::string results() const { return mode() == 0 ? system() : work / "shots/"; }

    void lay() {
        for (const std::string& folder : {system(), results()}) {
            for (const std::string& name : listMatching(folder, "*")) {
                std::filesystem::remove_all(folder + name);
            }
        }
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

    const MountedFileSystem* mount =
        std::get<1>(GetParam()).on ? &MountedFileSystem::shared(*std::get<1>(GetParam()).on)
                                   : nullptr;
    TempDir work{mount != nullptr && mount->mounted() ? mount->path() : ""};
    FakeWindow host;
    const std::string m_bitmap = noiseBitmap(kWidth, 30, 1);
};

// Killed at each step, and killed inside the taking away while our empty placeholder holds the
// private name (the screenshot not yet renamed over it): one result, no second one, no empty
// bitmap put back, nothing hidden left behind.
TEST_P(FallbackKills, TheNextRunLeavesExactlyOneResult) {
    const struct {
        const char* name;
        CommitStep step;
        bool placeholder;  // the kill leaves the placeholder at the private name
    } cases[] = {
        {"before naming", CommitStep::BeforeNaming, false},
        {"named", CommitStep::Named, false},
        {"flushed", CommitStep::Flushed, false},
        {"before taking away", CommitStep::BeforeTakingAway, false},
        {"while the placeholder holds the private name", CommitStep::BeforeTakingAway, true},
        {"taken away", CommitStep::TakenAway, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lay();
        if (!killedAt(c.step)) {
            // A move on a file system with a rename that refuses to replace is that one rename:
            // it names the bitmap and takes it away at once, and has no step between.
            ASSERT_TRUE(mode() == 2 && c.step != CommitStep::BeforeNaming &&
                        renamesWithoutReplacing(system()))
                << "the run never reached the step";
            EXPECT_EQ(resultCount(), 1);
            EXPECT_EQ(leftovers(), std::vector<std::string>{});
            continue;
        }
        if (c.placeholder) {
            const auto record = journalRecord();
            ASSERT_TRUE(record);
            const int fd = open((system() + record->privateName()).c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            ASSERT_GE(fd, 0);
            close(fd);
        }
        RecordingObserver observer;
        convertScreenshots(host.choices, &observer);
        EXPECT_EQ(resultCount(), 1);
        const bool stays = exists(system() + "Shot0001.bmp");
        EXPECT_FALSE(stays) << "the screenshot stays beside its result";
        EXPECT_EQ(leftovers(), std::vector<std::string>{});
    }
}

void PrintTo(const Mode& mode, std::ostream* out) {
    *out << mode.name;
}
void PrintTo(const Place& place, std::ostream* out) {
    *out << place.name;
}

INSTANTIATE_TEST_SUITE_P(
    EachModeAndPlace, FallbackKills,
    ::testing::Combine(::testing::ValuesIn(kModes), ::testing::ValuesIn(kPlaces)),
    [](const ::testing::TestParamInfo<std::tuple<Mode, Place>>& param) {
        return std::string(std::get<0>(param.param).name) + std::get<1>(param.param).name;
    });

}  // namespace
}  // namespace pelliwick::test
