// A new file gets its name only when whole and never takes the place of another (a planted link
// included); one run per folder across processes.
#include "os/pendingfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <iostream>
#include <optional>
#include <set>
#include <thread>

#include "os/folder.h"
#include "os/folderlock.h"
#include "support/files.h"
#include "support/folderholder.h"
#include "support/fusemount.h"
#include "support/tempdir.h"

namespace pelliwick {
namespace {

using test::entryNames;
using test::readFile;
using test::TempDir;
using test::writeFile;

TEST(PendingFile, ClaimsOnlyAFreeNameAndNeverWritesThroughALink) {
    TempDir dir;
    // The links lead out of the folder, so anything written through them would show up here.
    TempDir outside;
    writeFile(outside / "victim", "not yours");
    writeFile(dir / "file.jpg", "older");
    ASSERT_EQ(symlink((outside / "victim").c_str(), (dir / "link.jpg").c_str()), 0);
    ASSERT_EQ(symlink((outside / "nowhere").c_str(), (dir / "dangling.jpg").c_str()), 0);
    {
        PendingFile file(dir.path(), 0644);
        ASSERT_TRUE(file.valid());
        ASSERT_TRUE(file.write("new", 3));
        ASSERT_TRUE(file.flush());
        for (const char* taken : {"file.jpg", "link.jpg", "dangling.jpg"}) {
            SCOPED_TRACE(taken);
            // A refused claim costs nothing: the same pending file is tried on three taken names
            // and then still gets "free.jpg" with its content whole.
            EXPECT_FALSE(file.claimName(taken));
            EXPECT_EQ(errno, EEXIST);
        }
        EXPECT_EQ(entryNames(dir.path()),
                  (std::set<std::string>{"file.jpg", "link.jpg", "dangling.jpg"}))
            << "nothing shows before the file has its name";
        ASSERT_TRUE(file.claimName("free.jpg"));
        EXPECT_TRUE(file.close());
    }
    EXPECT_EQ(readFile(dir / "free.jpg"), "new");
    EXPECT_EQ(readFile(dir / "file.jpg"), "older");
    EXPECT_EQ(readFile(outside / "victim"), "not yours");
    EXPECT_FALSE(std::filesystem::exists(outside / "nowhere"));
    // The three entries from the start and free.jpg; no temporary name is left over.
    EXPECT_EQ(entryNames(dir.path()).size(), 4u);
}

// The last-write time given is the one the named file bears, also through FUSE, where a call
// that leaves the last-access time as it is changes neither time.
TEST(PendingFile, KeepsTheModificationTimeGivenAlsoThroughFuse) {
    TempDir local;
    const test::BindfsMount fuse;
    const struct timespec july2003 = {1057332622, 250000000};
    for (const std::string& folder : {local.path(), fuse.path()}) {
        SCOPED_TRACE(folder);
        if (folder == fuse.path() && !fuse.missing().empty()) {
            std::cout << "[  SKIPPED ] the FUSE case: " << fuse.missing() << "\n";
            continue;
        }
        PendingFile file(folder, 0644);
        ASSERT_TRUE(file.valid());
        ASSERT_TRUE(file.write("picture", 7));
        ASSERT_TRUE(file.keepModificationTime(july2003));
        ASSERT_TRUE(file.claimName("Shot0001.jpg"));
        ASSERT_TRUE(file.close());
        struct stat status {};
        ASSERT_EQ(::stat((folder + "Shot0001.jpg").c_str(), &status), 0);
        EXPECT_EQ(status.st_mtim.tv_sec, july2003.tv_sec);
        EXPECT_EQ(status.st_mtim.tv_nsec, july2003.tv_nsec);
    }
}

// Made in a folder opened once, it stays there: a link swapped in for the folder's path meanwhile
// redirects nothing.
TEST(PendingFile, KeepsToItsFolderWhateverBecomesOfItsPath) {
    TempDir root;
    std::filesystem::create_directories(root / "shots");
    std::filesystem::create_directories(root / "elsewhere");
    Folder shots(root / "shots");
    ASSERT_TRUE(shots.valid());
    PendingFile file(shots, 0644);
    ASSERT_TRUE(file.write("jpeg", 4));
    std::filesystem::rename(root / "shots", root / "moved");
    ASSERT_EQ(symlink((root / "elsewhere").c_str(), (root / "shots").c_str()), 0);
    ASSERT_TRUE(file.claimName("Shot0001.jpg"));
    EXPECT_EQ(readFile(root / "moved/Shot0001.jpg"), "jpeg");
    EXPECT_TRUE(entryNames(root / "elsewhere").empty());
}

TEST(PendingFile, ReplacesInOneStepOrLeavesNothing) {
    TempDir dir;
    writeFile(dir / "out.jpg", "older");
    // A second hard link to the same file. Truncating and rewriting out.jpg in place would change
    // both names; putting a new file under the name leaves this one with the old bytes.
    ASSERT_EQ(link((dir / "out.jpg").c_str(), (dir / "other-name").c_str()), 0);
    {
        PendingFile file(dir.path(), 0644);
        ASSERT_TRUE(file.write("newer", 5));
        // Unlike claimName, replace accepts a name that is already taken.
        ASSERT_TRUE(file.replace("out.jpg"));
    }
    EXPECT_EQ(readFile(dir / "out.jpg"), "newer");
    EXPECT_EQ(readFile(dir / "other-name"), "older") << "the old file was written through";
    {
        // Destroyed without claimName or replace, so its bytes must vanish with it.
        PendingFile dropped(dir.path(), 0644);
        ASSERT_TRUE(dropped.write("never named", 11));
    }
    EXPECT_EQ(entryNames(dir.path()), (std::set<std::string>{"out.jpg", "other-name"}));
    // A folder that cannot be opened gives an invalid object, which the caller has to ask about
    // through valid().
    EXPECT_FALSE(PendingFile((dir / "missing").c_str(), 0644).valid());
}

TEST(FolderLock, OneHolderAtATimeAlsoWithinAProcess) {
    TempDir dir;
    {
        // The other process holds the folder until the end of this block.
        const test::OtherProcessHoldsFolder other(dir.path());
        ASSERT_TRUE(other.held());
        EXPECT_EQ(FolderLock(dir.path()).state(), FolderLock::State::Busy);
        // Another spelling of the same folder: the lock belongs to the folder, not to the text of
        // its path.
        EXPECT_EQ(FolderLock(dir / ".").state(), FolderLock::State::Busy);
        // A missing folder is told apart from a busy one.
        EXPECT_EQ(FolderLock(dir / "missing").state(), FolderLock::State::NoFolder);
    }
    // The holder's end, however it ends, lets the folder go. Within one process a second holder,
    // on the same thread or another, is turned away too: it would work beside the first.
    std::optional<FolderLock> held(std::in_place, Folder(dir.path()));
    ASSERT_EQ(held->state(), FolderLock::State::Held);
    EXPECT_EQ(FolderLock(dir / ".").state(), FolderLock::State::Busy);
    // Starts as Held, so the check fails unless the thread really stores Busy.
    FolderLock::State elsewhere = FolderLock::State::Held;
    // The join comes before the result is read, so the two threads never touch it at once.
    std::thread([&] { elsewhere = FolderLock(dir.path()).state(); }).join();
    EXPECT_EQ(elsewhere, FolderLock::State::Busy);
    // The lock taken here also keeps out another process, the reverse of the first block.
    EXPECT_FALSE(test::OtherProcessHoldsFolder(dir.path()).held());
    // Destroying the lock releases the folder, and another process can then take it.
    held.reset();
    EXPECT_TRUE(test::OtherProcessHoldsFolder(dir.path()).held());
}

// Where pending files wait under hidden names, a kill leaves them behind: the next run removes
// those no process holds, and leaves a live one and anything else of that form alone.
TEST(PendingFile, AbandonedOnesGoLiveOnesStay) {
    withholdFolderCapabilities({false, false, true});
    TempDir dir;
    Folder folder(dir.path());
    const pid_t child = fork();
    if (child == 0) {
        PendingFile left(folder, 0644);
        _exit(left.valid() && left.write("left", 4) ? 9 : 1);  // as a kill would: no tidying
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9);
    PendingFile live(folder, 0644);
    ASSERT_TRUE(live.write("live", 4));
    writeFile(dir / ".pelliwick-notours.tmp", "not of the form");
    ASSERT_EQ(entryNames(dir.path()).size(), 3u);
    EXPECT_EQ(removeAbandonedPendingFiles(folder), 1u);
    EXPECT_EQ(entryNames(dir.path()),
              (std::set<std::string>{live.hiddenName(), ".pelliwick-notours.tmp"}));
    ASSERT_TRUE(live.claimName("Shot0001.jpg"));
    EXPECT_EQ(readFile(dir / "Shot0001.jpg"), "live");
    withholdFolderCapabilities({});
}

}  // namespace
}  // namespace pelliwick
