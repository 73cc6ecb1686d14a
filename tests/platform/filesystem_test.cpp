/*
 * Checks the file helpers against real files in temporary folders: matching names, finding paths
 * without regard to case, listing, making folders, deleting, opening, flushing and moving. Test
 * files are set up and inspected through the support helpers or the standard library, so the
 * functions under test are not the sole witness of their own work. Refusals are expected as false,
 * an empty list or an errno value, apart from an empty folder path, which raises EInOutError. The
 * move tests run within one file system and, where /dev/shm exists, across two.
 */
#include "os/filesystem.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "base/exceptions.h"
#include "support/files.h"
#include "support/tempdir.h"

namespace pelliwick {
namespace {

using test::exists;
using test::readFile;
using test::TempDir;
using test::writeFile;

// The pattern has to cover the whole name. "shot1.bmpshot2.bmp" shows that a star must be able to
// stretch past the first ".bmp" it meets, and "a*?*b" that the question mark still needs one
// character between the two stars.
TEST(PatternMatch, WildcardsIgnoringCase) {
    struct Case {
        const char* name;
        const char* pattern;
        bool matches;
    } const cases[] = {
        {"shot0001.bmp", "shot*.bmp", true},
        {"Shot00001.BMP", "shot*.bmp", true},
        {"shot.bmp", "shot*.bmp", true},  // "*" takes the empty run too
        {"shot1.bmp.bak", "shot*.bmp", false},
        {"xshot1.bmp", "shot*.bmp", false},
        {"shot1.bmpshot2.bmp", "shot*.bmp", true},
        {"shot1.jpg", "shot*.bmp", false},
        {"a", "?", true},
        {"", "?", false},
        {"", "*", true},
        {"abc", "a*c*", true},
        {"ab", "a*?*b", false},
        {"aXb", "a*?*b", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(matchesPattern(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
    }
}

TEST(CaseInsensitiveLookup, ResolvesEachExistingComponent) {
    TempDir dir;
    std::filesystem::create_directories(dir / "Game/System");
    writeFile(dir / "Game/System/Shot00001.BMP", "x");
    // Each folder on the way is looked up as well as the file, and the result has the spelling
    // found on disk.
    EXPECT_EQ(resolvePath(dir / "game/system/shot00001.bmp"), dir / "Game/System/Shot00001.BMP");
    // A doubled delimiter counts as one; a missing component ends the lookup, spelled as given.
    EXPECT_EQ(resolvePath(dir.path() + "/GAME//system/New/x"), dir / "Game/System/New/x");
    EXPECT_TRUE(fileExists(dir / "GAME/SYSTEM/SHOT00001.bmp"));
    EXPECT_FALSE(folderExists(dir / "GAME/SYSTEM/SHOT00001.bmp"));
    // A closing delimiter is accepted on a folder. The checks around it show that neither function
    // answers for the other's kind.
    EXPECT_TRUE(folderExists(dir / "game/system/"));
    EXPECT_FALSE(fileExists(dir / "game/system"));
    EXPECT_FALSE(fileExists(""));
    EXPECT_FALSE(folderExists(""));
}

TEST(CaseInsensitiveLookup, ExactSpellingWinsThenFirstInByteOrder) {
    TempDir dir;
    for (const char* name : {"shot.bmp", "SHOT.bmp", "Shot.bmp"}) {
        writeFile(dir / name, name);
    }
    EXPECT_EQ(resolvePath(dir / "Shot.bmp"), dir / "Shot.bmp");
    // No entry has this spelling, so byte order decides: capitals come before small letters, which
    // puts "SHOT.bmp" ahead of "Shot.bmp" and "shot.bmp".
    EXPECT_EQ(resolvePath(dir / "sHoT.bmp"), dir / "SHOT.bmp");
}

TEST(CaseInsensitiveLookup, DanglingLinkCountsAsAFile) {
    TempDir dir;
    ASSERT_EQ(symlink((dir / "nowhere").c_str(), (dir / "link.jpg").c_str()), 0);
    // The entry itself counts, not its target, so a name held by a broken link is seen as taken.
    EXPECT_TRUE(fileExists(dir / "LINK.jpg"));
    EXPECT_FALSE(folderExists(dir / "link.jpg"));
}

TEST(Listing, MatchesFoldersTooAndIgnoresCase) {
    TempDir dir;
    std::filesystem::create_directories(dir / "System/shotdir.bmp");
    writeFile(dir / "System/Shot0001.BMP", "");
    writeFile(dir / "System/shot0002.bmp", "");
    writeFile(dir / "System/other.bmp", "");
    std::vector<std::string> names = listMatching(dir / "system/", "shot*.bmp");
    // Sorted because the test does not depend on the order of the listing; capital S then comes
    // first.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Shot0001.BMP", "shot0002.bmp", "shotdir.bmp"}));
    EXPECT_TRUE(listMatching(dir / "missing/", "*").empty());
    // A file used as a folder gives an empty list, just as a missing folder does, and not an
    // error.
    EXPECT_TRUE(listMatching(dir / "System/Shot0001.BMP/", "*").empty());
}

TEST(ForceDirectories, MakesEveryMissingFolder) {
    TempDir dir;
    std::filesystem::create_directories(dir / "A");
    // "a" has to settle on the existing "A", with b, c and d made below it; the doubled and
    // closing delimiters must not count as empty names.
    EXPECT_TRUE(forceDirectories(dir / "a/b//c/d/"));
    EXPECT_TRUE(folderExists(dir / "A/b/c/d"));
    EXPECT_FALSE(exists(dir / "a"));  // the existing folder was found, not made again
    EXPECT_TRUE(forceDirectories(dir / "A/b"));

    writeFile(dir / "file", "");
    // A file in the way is an ordinary failure and returns false, while an empty path raises an
    // exception.
    EXPECT_FALSE(forceDirectories(dir / "file/sub"));
    EXPECT_THROW(forceDirectories(""), EInOutError);
    // EXPECT_THROW checks the type but gives no access to the message, hence the second call.
    // Should that call not throw, the check above has already failed.
    try {
        forceDirectories("");
    } catch (const EInOutError& e) {
        EXPECT_STREQ(e.what(), "Unable to create directory");
    }
}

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
    // This link leads to a device that opens well but never reaches an end, so what the link
    // points to has to be checked, not just whether it opens.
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
            // errno is read straight after the result, as another library call in between could
            // overwrite the reason.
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
    // GoogleTest sets the parameter before it constructs the fixture, so it can be used in a
    // member initializer.
    TempDir m_to{GetParam()};
};

TEST_P(MoveFile, MovesKeepingContentAndTime) {
    writeFile(m_from / "Shot0001.BMP", "bitmap bytes");
    // An old time, which a newly written copy would not have by itself. A move across file systems
    // has to copy the bytes and then carry the time over, where a rename would keep it.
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
    // The four targets are a file, a file spelt in another case, a folder and a dangling link.
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp", "d.bmp"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(moveFile(m_from / "a.bmp", m_to / name));
        // The source must survive each refusal, also because the next round moves it again.
        EXPECT_EQ(readFile(m_from / "a.bmp"), "new");
    }
    EXPECT_EQ(readFile(m_to / "a.bmp"), "old");
    EXPECT_EQ(readFile(m_to / "B.BMP"), "old B");
    EXPECT_FALSE(exists(m_to / "nowhere"));
}

TEST_P(MoveFile, MissingSourceOrFolderFails) {
    EXPECT_FALSE(moveFile(m_from / "missing.bmp", m_to / "x.bmp"));
    writeFile(m_from / "a.bmp", "a");
    // Missing target folders are not made on the way; the move fails and the source stays.
    EXPECT_FALSE(moveFile(m_from / "a.bmp", m_to / "no/such/folder/a.bmp"));
    EXPECT_EQ(readFile(m_from / "a.bmp"), "a");
    EXPECT_FALSE(moveFile("", m_to / "x.bmp"));
}

// Decided when the tests are set up, so a system without /dev/shm runs the first target alone
// instead of failing.
std::vector<std::string> moveTargets() {
    std::vector<std::string> bases{"/tmp"};
    if (std::filesystem::is_directory("/dev/shm")) {
        bases.push_back("/dev/shm");
    }
    return bases;
}

INSTANTIATE_TEST_SUITE_P(SameAndOtherFileSystem, MoveFile, ::testing::ValuesIn(moveTargets()));

// A folder cannot be renamed into another file system, so the move has to fail without leaving an
// empty folder at the target.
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
    // 256 KiB against a limit of 4096 bytes, so the copy has begun and written something before it
    // fails.
    const std::string content(256 * 1024, 'b');
    writeFile(from / "big.bmp", content);
    // A child limited to small files: the copy fails part-way through.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Ignored so that the write returns an error; the default action would kill the child
        // before it could clean up.
        signal(SIGXFSZ, SIG_IGN);
        const struct rlimit limit = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        // The status is turned round: 0 means that the move failed, as it should. _exit keeps the
        // child from running the destructors of the parent's folders.
        _exit(moveFile(from / "big.bmp", to / "big.bmp") ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the move should have failed";
    // Holds only if the source is deleted after the copy is complete, not before or during it.
    EXPECT_EQ(readFile(from / "big.bmp"), content);
    EXPECT_FALSE(exists(to / "big.bmp"));
}

}  // namespace
}  // namespace pelliwick
