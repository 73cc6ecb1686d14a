#include "os/fileops.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "os/filesystem.h"
#include "os/folder.h"
#include "os/pendingfile.h"
#include "support/files.h"
#include "support/tempdir.h"

namespace pelliwick {
namespace {

using test::exists;
using test::readFile;
using test::TempDir;
using test::writeFile;

// Readers tell a missing file (read as empty) from anything else they cannot read (left alone).
TEST(OpenRegularFile, OpensOnlyRegularFilesAndTellsMissingFromOther) {
    TempDir dir;
    writeFile(dir / "file", "12345");
    dir.folder("folder");
    ASSERT_EQ(symlink((dir / "file").c_str(), (dir / "link").c_str()), 0);
    // A link to a device: the link is followed, so the kind of its target decides, and an endless
    // device is refused with EINVAL.
    ASSERT_EQ(symlink("/dev/zero", (dir / "zero").c_str()), 0);
    // Following this link finds nothing, so it counts as missing (ENOENT), not as an unreadable
    // file.
    ASSERT_EQ(symlink((dir / "nowhere").c_str(), (dir / "dangling").c_str()), 0);
    const struct {
        const char* name;
        int error;  // 0: opened
    } cases[] = {
        {"file", 0},          {"link", 0},        {"missing", ENOENT},
        {"dangling", ENOENT}, {"folder", EINVAL}, {"zero", EINVAL},
    };
    for (const auto& c : cases) {
        const auto file = openRegularFileForReading(dir / c.name);
        ASSERT_EQ(file.has_value(), c.error == 0) << c.name;
        if (file) {
            // "link" must report the 5 bytes of "12345" too: the size is the target's, not the
            // link's own.
            EXPECT_EQ(file->size, 5u) << c.name;
        } else {
            EXPECT_EQ(errno, c.error) << c.name;
        }
    }
}

// A read of a shared file takes exactly what is asked at the offset given, whatever the file's own
// offset says, and a file that ends before it is a failure, not a shorter answer.
TEST(ReadAllAt, ReadsExactlyOrFails) {
    TempDir dir;
    writeFile(dir / "file", "0123456789");
    const int fd = ::open((dir / "file").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::lseek(fd, 7, SEEK_SET), 7);
    std::string got(4, '\0');
    EXPECT_TRUE(readAllAt(fd, got.data(), got.size(), 2));
    EXPECT_EQ(got, "2345");
    errno = 0;
    EXPECT_FALSE(readAllAt(fd, got.data(), got.size(), 8));
    EXPECT_EQ(errno, EIO);
    ::close(fd);
}

// Across file systems a screenshot is copied into a pending file, its time kept, and named only
// once whole; a copy that fails part-way never gets a name.
class CopyContent : public ::testing::TestWithParam<std::string> {
protected:
    TempDir m_from;
    // Only the target's base folder follows the parameter; the source stays in the default one.
    TempDir m_to{GetParam()};
};

TEST_P(CopyContent, KeepsContentAndTime) {
    writeFile(m_from / "Shot0001.BMP", "bitmap bytes");
    // A time long past, so a copy stamped with the moment of copying would fail the check below.
    test::setModificationTime(m_from / "Shot0001.BMP", 1057332622, 500000000);
    const auto source = openRegularFileForReading(m_from / "Shot0001.BMP");
    ASSERT_TRUE(source);
    PendingFile copy(m_to.path(), 0644);
    std::string seen;
    // The callback is handed the bytes as they are copied. It appends, since the content may come
    // in more than one piece.
    ASSERT_TRUE(copy.copyFrom(source->fd.get(), [&](const void* data, std::size_t size) {
        seen.append(static_cast<const char*>(data), size);
    }));
    EXPECT_EQ(seen, "bitmap bytes");
    EXPECT_TRUE(test::entryNames(m_to.path()).empty()) << "nothing shows before it is named";
    ASSERT_TRUE(copy.claimName("Shot0001.BMP"));
    EXPECT_EQ(readFile(m_to / "Shot0001.BMP"), "bitmap bytes");
    EXPECT_EQ(test::modificationTime(m_to / "Shot0001.BMP"), 1057332622);
    EXPECT_EQ(readFile(m_from / "Shot0001.BMP"), "bitmap bytes");
}

TEST_P(CopyContent, FailedCopyLeavesSourceAndNoPartialFile) {
    // 256 KiB is 262144 bytes, 64 times the 4096-byte limit set below, so the copy cannot finish.
    const std::string content(256 * 1024, 'b');
    writeFile(m_from / "big.bmp", content);
    // A child limited to small files: the copy fails part-way through.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default SIGXFSZ ends the process. Once it is ignored, the write over the limit fails
        // with an error that copyFrom can report.
        signal(SIGXFSZ, SIG_IGN);
        const struct rlimit limit = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        const auto source = openRegularFileForReading(m_from / "big.bmp");
        PendingFile copy(m_to.path(), 0644);
        // The exit code is 1 only when the whole copy succeeded. _exit runs no destructors, so the
        // child leaves the fixture's folders to the parent, and the target must be empty even
        // though the pending file was never destroyed.
        _exit(source && copy.copyFrom(source->fd.get()) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The exit code means something only if the child ended by itself, not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the copy should have failed";
    EXPECT_EQ(readFile(m_from / "big.bmp"), content);
    EXPECT_TRUE(test::entryNames(m_to.path()).empty());
}

// /tmp is in the list in any case, /dev/shm only where it exists, so the suite has one or two
// parameters and is not empty.
std::vector<std::string> copyTargets() {
    std::vector<std::string> bases{"/tmp"};
    if (std::filesystem::is_directory("/dev/shm")) {
        bases.push_back("/dev/shm");
    }
    return bases;
}

INSTANTIATE_TEST_SUITE_P(SameAndOtherFileSystem, CopyContent, ::testing::ValuesIn(copyTargets()));

}  // namespace
}  // namespace pelliwick
