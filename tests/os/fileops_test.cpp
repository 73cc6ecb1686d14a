#include "os/fileops.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "os/filesystem.h"
#include "support/files.h"
#include "support/tempdir.h"

namespace pelliwick {
namespace {

using test::exists;
using test::readFile;
using test::TempDir;
using test::writeFile;

TEST(DeleteFile, RemovesFilesButNeverFolders) {
    TempDir dir;
    writeFile(dir / "Shot.bmp", "");
    std::filesystem::create_directories(dir / "folder.bmp");
    EXPECT_TRUE(deleteFile(dir / "SHOT.BMP"));
    EXPECT_FALSE(exists(dir / "Shot.bmp"));
    EXPECT_FALSE(deleteFile(dir / "folder.bmp"));
    EXPECT_TRUE(exists(dir / "folder.bmp"));
    EXPECT_FALSE(deleteFile(dir / "missing"));
    EXPECT_FALSE(deleteFile(""));
}

// Readers tell a missing file (read as empty) from anything else they cannot read (left alone).
TEST(OpenRegularFile, OpensOnlyRegularFilesAndTellsMissingFromOther) {
    TempDir dir;
    writeFile(dir / "file", "12345");
    dir.folder("folder");
    ASSERT_EQ(symlink((dir / "file").c_str(), (dir / "link").c_str()), 0);
    ASSERT_EQ(symlink("/dev/zero", (dir / "zero").c_str()), 0);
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
            EXPECT_EQ(file->size, 5u) << c.name;
        } else {
            EXPECT_EQ(errno, c.error) << c.name;
        }
    }
}

TEST(FlushFileAndFolder, FlushesAnExistingFileOnly) {
    TempDir dir;
    writeFile(dir / "a.jpg", "data");
    EXPECT_TRUE(flushFileAndFolder(dir / "A.JPG"));
    EXPECT_FALSE(flushFileAndFolder(dir / "missing.jpg"));
}

// The same checks within one file system and across two (tmpfs against the work folder).
class MoveFile : public ::testing::TestWithParam<std::string> {
protected:
    TempDir m_from;
    TempDir m_to{GetParam()};
};

TEST_P(MoveFile, MovesKeepingContentAndTime) {
    writeFile(m_from / "Shot0001.BMP", "bitmap bytes");
    test::setModificationTime(m_from / "Shot0001.BMP", 1057332622, 500000000);
    ASSERT_TRUE(moveFile(m_from / "shot0001.bmp", m_to / "Shot0001.BMP"));
    EXPECT_FALSE(exists(m_from / "Shot0001.BMP"));
    EXPECT_EQ(readFile(m_to / "Shot0001.BMP"), "bitmap bytes");
    EXPECT_EQ(test::modificationTime(m_to / "Shot0001.BMP"), 1057332622);
}

TEST_P(MoveFile, NeverReplacesAnything) {
    writeFile(m_from / "a.bmp", "new");
    writeFile(m_to / "a.bmp", "old");
    writeFile(m_to / "B.BMP", "old B");
    std::filesystem::create_directories(m_to / "c.bmp");
    ASSERT_EQ(symlink((m_to / "nowhere").c_str(), (m_to / "d.bmp").c_str()), 0);
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp", "d.bmp"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(moveFile(m_from / "a.bmp", m_to / name));
        EXPECT_EQ(readFile(m_from / "a.bmp"), "new");
    }
    EXPECT_EQ(readFile(m_to / "a.bmp"), "old");
    EXPECT_EQ(readFile(m_to / "B.BMP"), "old B");
    EXPECT_FALSE(exists(m_to / "nowhere"));
}

TEST_P(MoveFile, MissingSourceOrFolderFails) {
    EXPECT_FALSE(moveFile(m_from / "missing.bmp", m_to / "x.bmp"));
    writeFile(m_from / "a.bmp", "a");
    EXPECT_FALSE(moveFile(m_from / "a.bmp", m_to / "no/such/folder/a.bmp"));
    EXPECT_EQ(readFile(m_from / "a.bmp"), "a");
    EXPECT_FALSE(moveFile("", m_to / "x.bmp"));
}

std::vector<std::string> moveTargets() {
    std::vector<std::string> bases{"/tmp"};
    if (std::filesystem::is_directory("/dev/shm")) {
        bases.push_back("/dev/shm");
    }
    return bases;
}

INSTANTIATE_TEST_SUITE_P(SameAndOtherFileSystem, MoveFile, ::testing::ValuesIn(moveTargets()));

TEST(MoveFileAcross, FolderStaysWhereItIs) {
    if (!std::filesystem::is_directory("/dev/shm")) {
        GTEST_SKIP() << "no second file system";
    }
    TempDir from;
    TempDir to("/dev/shm");
    std::filesystem::create_directories(from / "shotdir.bmp");
    EXPECT_FALSE(moveFile(from / "shotdir.bmp", to / "shotdir.bmp"));
    EXPECT_TRUE(folderExists(from / "shotdir.bmp"));
    EXPECT_FALSE(exists(to / "shotdir.bmp"));
}

TEST(MoveFileAcross, FailedCopyLeavesSourceAndNoPartialFile) {
    if (!std::filesystem::is_directory("/dev/shm")) {
        GTEST_SKIP() << "no second file system";
    }
    TempDir from;
    TempDir to("/dev/shm");
    const std::string content(256 * 1024, 'b');
    writeFile(from / "big.bmp", content);
    // A child limited to small files: the copy fails part-way through.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const struct rlimit limit = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(moveFile(from / "big.bmp", to / "big.bmp") ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the move should have failed";
    EXPECT_EQ(readFile(from / "big.bmp"), content);
    EXPECT_FALSE(exists(to / "big.bmp"));
}

}  // namespace
}  // namespace pelliwick
