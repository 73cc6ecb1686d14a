// The real file systems the fault tests run on (support/mountedfilesystem.h): each is the kind
// it is named for, not the build tree's own disk behind a folder that a failed mount left empty,
// and a test process killed while it holds them leaves no mount, daemon or loop device behind,
// and its images and folders are cleared by the next test process that mounts.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "convert/conversionrun.h"
#include "os/filesystem.h"
#include "support/bitmapbuilder.h"
#include "support/files.h"
#include "support/mountedfilesystem.h"
#include "support/runprogram.h"

namespace pelliwick::test {
namespace {

// The type and source the kernel gives the mount at `point`, as /proc/self/mountinfo lists them.
std::pair<std::string, std::string> mountOf(const std::string& point) {
    std::ifstream info("/proc/self/mountinfo");
    std::string line;
    std::pair<std::string, std::string> found;
    while (std::getline(info, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, at, options, field;
        fields >> id >> parent >> device >> root >> at >> options;
        while (fields >> field && field != "-") {
        }
        std::string type, source;
        fields >> type >> source;
        if (at == point) {
            found = {type, source};  // the last one mounted there is the one seen
        }
    }
    return found;
}

class RealMount : public ::testing::TestWithParam<FileSystemKind> {};

TEST_P(RealMount, IsAnEmptyWritableFolderOnAFileSystemOfItsKind) {
    const MountedFileSystem fs(GetParam());
    MOUNTED_OR_SKIP(fs);
    EXPECT_TRUE(listMatching(fs.path(), "*").empty());
    writeFile(fs / "Shot0001.bmp", "bytes");
    EXPECT_EQ(readFile(fs / "Shot0001.bmp"), "bytes");
    const std::string point = std::filesystem::path(fs.path()).parent_path().parent_path();
    const auto [type, source] = mountOf(point);
    switch (GetParam()) {
        case FileSystemKind::Ntfs3g:
            EXPECT_EQ(type, "fuse") << source;
            break;  // on the image
        case FileSystemKind::Exfat:
            EXPECT_EQ(type, "fuseblk") << source;
            break;
        case FileSystemKind::Bindfs:
            EXPECT_EQ(type, "fuse") << source;
            break;
        case FileSystemKind::Btrfs:
            EXPECT_EQ(type, "btrfs");
            break;
        case FileSystemKind::Xfs:
            EXPECT_EQ(type, "xfs");
            break;
    }
    if (GetParam() == FileSystemKind::Exfat) {
        // exfat-fuse wants a block device: a loop device of ours, not the image.
        EXPECT_TRUE(source.starts_with("/dev/loop")) << source;
    }
}

// A run reaches the game's "System" folder by the spelling on disk, whatever the spelling it looks
// for ("system"): on exFAT, which finds names ignoring case through FUSE, another spelling was a
// second path, and the kernel went on seeing a screenshot the run had removed through it. The
// game, saving its next screenshot under the same name at once, could not make the file.
TEST_P(RealMount, TheGameSavesAgainAtOnceUnderANameARunRemoved) {
    const MountedFileSystem fs(GetParam());
    MOUNTED_OR_SKIP(fs);
    std::filesystem::create_directories(fs / "game/System");
    EXPECT_EQ(resolvePath(fs / "game/system/"), fs / "game/System/");
    Choices choices;
    choices.gameDirectory = fs / "game";
    choices.destination = fs / "shots";
    choices.mode = ConversionMode::Here;
    const std::string system = fs / "game/System/";
    for (const char* name : {"Shot0001.bmp", "Shot0002.bmp"}) {
        writeFile(system + name, tinyBitmap());
        setModificationTime(system + name, 1057332622);
    }
    const RunSummary summary = convertScreenshots(choices, nullptr);
    EXPECT_EQ(summary.converted, 2u);
    for (const char* name : {"Shot0001.bmp", "Shot0002.bmp"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(exists(system + name));
        EXPECT_NO_THROW(writeFile(system + name, "the next screenshot"));
        EXPECT_EQ(readFile(system + name), "the next screenshot");
    }
}

INSTANTIATE_TEST_SUITE_P(EachKind, RealMount, ::testing::ValuesIn(kRealFileSystems),
                         [](const ::testing::TestParamInfo<FileSystemKind>& param) {
                             return std::string(identifierOf(param.param));
                         });

// What the kernel tells in a file of /proc or /sys, or nothing.
std::string readKernelFile(const std::string& path) {
    std::ifstream in(path);
    std::string text;
    std::getline(in, text, '\0');
    return text;
}

// What still holds anything under `folder`: a process whose command line names it, or a loop
// device backed by a file in it.
std::vector<std::string> holdersOf(const std::string& folder) {
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string command = readKernelFile(entry.path() / "cmdline");
        if (command.find(folder) != std::string::npos) {
            found.push_back("process " + entry.path().filename().string());
        }
    }
    for (const auto& entry : std::filesystem::directory_iterator("/sys/block", error)) {
        const std::string backing = readKernelFile(entry.path() / "loop/backing_file");
        if (backing.find(folder) != std::string::npos) {
            found.push_back(entry.path().filename().string());
        }
    }
    return found;
}

// Run again as a child, the test mounts one of each kind, writes there, tells its folder and kills
// itself, as ctest's timeout would; the test itself then looks for what the child left.
TEST(RealMounts, AKilledTestProcessLeavesNothingMountedOrRunning) {
    if (std::getenv("PELLIWICK_MOUNT_AND_DIE") != nullptr) {
        std::vector<std::unique_ptr<MountedFileSystem>> mounts;
        int mounted = 0;
        for (const FileSystemKind kind : kRealFileSystems) {
            mounts.push_back(std::make_unique<MountedFileSystem>(kind));
            if (mounts.back()->mounted()) {
                writeFile(*mounts.back() / "Shot0001.bmp", "bytes");
                ++mounted;
            }
        }
        std::cout << "mounted " << mounted << "\nrun folder "
                  << mounting::RunFolder::current().path() << "\n"
                  << std::flush;
        ::raise(SIGKILL);
    }
    const MountedFileSystem probe(FileSystemKind::Btrfs);
    MOUNTED_OR_SKIP(probe);
    TempDir capture;
    ::setenv("PELLIWICK_MOUNT_AND_DIE", "1", 1);
    const pid_t child = startProgram({"--gtest_filter=RealMounts.*"},
                                     createdForOutput(capture / "out"), -1, "/proc/self/exe");
    ::unsetenv("PELLIWICK_MOUNT_AND_DIE");
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << readFile(capture / "out");
    const std::string out = readFile(capture / "out");
    const std::size_t at = out.find("run folder ");
    ASSERT_NE(at, std::string::npos) << out;
    const std::string folder = out.substr(at + 11, out.find('\n', at) - at - 11);
    ASSERT_FALSE(folder.empty()) << out;
    ASSERT_NE(folder, mounting::RunFolder::current().path());
    if (everyMountRequired()) {
        EXPECT_NE(out.find("mounted 5\n"), std::string::npos) << out;
    }
    // The daemons end with it, and the mounts with its namespace; a loop device may take the
    // kernel a moment to let go, a long one on a machine loaded by the tests beside this one.
    std::vector<std::string> holders = holdersOf(folder);
    const auto patience = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!holders.empty() && std::chrono::steady_clock::now() < patience) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        holders = holdersOf(folder);
    }
    EXPECT_EQ(holders, std::vector<std::string>{});
    // Its images stay until the next test process that mounts clears them, under the lock the
    // dead one no longer holds: one of the tests running beside this one may have done it.
    if (!folderExists(folder)) {
        return;
    }
    const pid_t next =
        startProgram({"--gtest_filter=EachKind/RealMount.*/Btrfs"}, -1, -1, "/proc/self/exe");
    ASSERT_EQ(::waitpid(next, &status, 0), next);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(folderExists(folder)) << folder << " was left behind";
}

}  // namespace
}  // namespace pelliwick::test
