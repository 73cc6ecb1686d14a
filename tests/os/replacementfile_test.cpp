// New contents take an old file's place in one rename, with its mode and, where permitted, its
// owner; nothing but a regular file is ever replaced, and a failure leaves the old file as it was.
#include "os/replacementfile.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "support/files.h"
#include "support/tempdir.h"

namespace pelliwick {
namespace {

using test::entryNames;
using test::readFile;
using test::TempDir;
using test::writeFile;

struct stat statusOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status;
}

bool replaceWith(const std::string& path, const std::string& content) {
    ReplacementFile file(path);
    return file.valid() && file.write(content.data(), content.size()) && file.replace() &&
           file.flushFolder();
}

// The old file keeps its bytes under any other name it has (it is replaced, not written through),
// its permission bits pass to the new one, and nothing is left beside it. A file made new gets the
// bits of any new file.
TEST(ReplacementFile, TakesTheOldFilesPlaceWithItsModeInOneRename) {
    TempDir dir;
    writeFile(dir / "p.INI", "older");
    ASSERT_EQ(::chmod((dir / "p.INI").c_str(), 0640), 0);
    ASSERT_EQ(::link((dir / "p.INI").c_str(), (dir / "other-name").c_str()), 0);
    const struct stat before = statusOf(dir / "p.INI");

    ASSERT_TRUE(replaceWith(dir / "p.INI", "newer"));
    EXPECT_EQ(readFile(dir / "p.INI"), "newer");
    EXPECT_EQ(readFile(dir / "other-name"), "older");
    const struct stat after = statusOf(dir / "p.INI");
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(entryNames(dir.path()), (std::set<std::string>{"p.INI", "other-name"}));

    const mode_t mask = ::umask(022);
    const bool made = replaceWith(dir / "new.jpg", "made");
    ::umask(mask);
    ASSERT_TRUE(made);
    EXPECT_EQ(readFile(dir / "new.jpg"), "made");
    EXPECT_EQ(statusOf(dir / "new.jpg").st_mode & 07777, 0644u);
}

// Links, folders and pipes are refused, both where they stand at the start and where they are put
// in the file's place before the rename; the old file and what a link leads to stay as they were.
TEST(ReplacementFile, ReplacesNothingButARegularFile) {
    const struct {
        const char* name;
        std::function<void(const std::string& path, const std::string& elsewhere)> plant;
        int error;
    } cases[] = {
        {"link to a file",
         [](const std::string& path, const std::string& elsewhere) {
             ASSERT_EQ(::symlink(elsewhere.c_str(), path.c_str()), 0);
         },
         ELOOP},
        {"dangling link",
         [](const std::string& path, const std::string&) {
             ASSERT_EQ(::symlink("nowhere", path.c_str()), 0);
         },
         ELOOP},
        {"folder",
         [](const std::string& path, const std::string&) {
             ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
         },
         EINVAL},
        {"pipe",
         [](const std::string& path, const std::string&) {
             ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
         },
         EINVAL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir / "out.jpg";
        const std::string elsewhere = dir / "precious";
        writeFile(elsewhere, "keep me");

        c.plant(path, elsewhere);
        const struct stat planted = statusOf(path);
        errno = 0;
        EXPECT_FALSE(ReplacementFile(path).valid());
        EXPECT_EQ(errno, c.error);

        std::filesystem::remove(path);
        writeFile(path, "older");
        {
            ReplacementFile file(path);
            ASSERT_TRUE(file.valid());
            ASSERT_TRUE(file.write("newer", 5));
            std::filesystem::remove(path);
            c.plant(path, elsewhere);
            errno = 0;
            EXPECT_FALSE(file.replace());
            EXPECT_EQ(errno, c.error);
        }
        EXPECT_EQ(statusOf(path).st_mode & S_IFMT, planted.st_mode & S_IFMT);
        EXPECT_EQ(readFile(elsewhere), "keep me");
        EXPECT_EQ(entryNames(dir.path()), (std::set<std::string>{"out.jpg", "precious"}));
    }
    TempDir dir;
    errno = 0;
    EXPECT_FALSE(ReplacementFile(dir / "missing/out.jpg").valid());
    EXPECT_EQ(errno, ENOENT);
}

constexpr uid_t kNobody = 65534;

// Runs `step` in a child process as nobody; true when it returned true there.
bool asNobody(const std::function<bool()>& step) {
    const pid_t child = ::fork();
    if (child == 0) {
        const bool became = ::setgroups(0, nullptr) == 0 &&
                            ::setresgid(kNobody, kNobody, kNobody) == 0 &&
                            ::setresuid(kNobody, kNobody, kNobody) == 0;
        ::_exit(became && step() ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// Root gives the new file to the old file's owner, set-ID bits and all; a user who may not give
// it away keeps it, without the set-ID bits that were the old owner's to grant.
TEST(ReplacementFile, KeepsTheOwnerWherePermittedAndNeverItsSetIdBitsElse) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to own files as two users";
    }
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    const std::string theirs = dir / "theirs";
    writeFile(theirs, "older");
    ASSERT_EQ(::chown(theirs.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chmod(theirs.c_str(), 06750), 0);
    ASSERT_TRUE(replaceWith(theirs, "newer"));
    struct stat status = statusOf(theirs);
    EXPECT_EQ(readFile(theirs), "newer");
    EXPECT_EQ(status.st_uid, kNobody);
    EXPECT_EQ(status.st_gid, kNobody);
    EXPECT_EQ(status.st_mode & 07777, 06750u);

    const std::string roots = dir / "roots";
    writeFile(roots, "older");
    ASSERT_EQ(::chmod(roots.c_str(), 06775), 0);
    ASSERT_TRUE(asNobody([&] { return replaceWith(roots, "newer"); }));
    status = statusOf(roots);
    EXPECT_EQ(readFile(roots), "newer");
    EXPECT_EQ(status.st_uid, kNobody);
    EXPECT_EQ(status.st_mode & 07777, 0775u);
}

}  // namespace
}  // namespace pelliwick
