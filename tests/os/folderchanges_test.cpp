// Every change a folder makes to its entries, on each set of capabilities a file system players
// keep games on has: all of them (ext4, btrfs, XFS), neither unnamed files nor a rename that
// refuses to replace (ntfs-3g, bindfs), and no hard links either (exFAT through FUSE). Whatever
// the way, nothing that stands under a name is replaced or written through, the index knows each
// change at once, and nothing is left under a hidden name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "os/folder.h"
#include "os/pendingfile.h"
#include "support/files.h"
#include "support/tempdir.h"

namespace pelliwick {
namespace {

using test::entryNames;
using test::exists;
using test::readFile;
using test::TempDir;
using test::writeFile;

struct Capabilities {
    const char* name;
    FolderCapabilities allowed;
};
const Capabilities kKinds[] = {
    {"Every", {true, true, true}},
    {"NoUnnamedFilesNoReplacingRename", {false, false, true}},
    {"NoLinksEither", {false, false, false}},
};

bool hidden(const std::string& name) {
    return name.starts_with(".pelliwick-");
}
std::vector<std::string> hiddenNames(const std::string& folder) {
    std::vector<std::string> found;
    for (const std::string& name : entryNames(folder)) {
        if (hidden(name)) {
            found.push_back(name);
        }
    }
    return found;
}

class FolderChanges : public ::testing::TestWithParam<Capabilities> {
protected:
    void SetUp() override { withholdFolderCapabilities(GetParam().allowed); }
    void TearDown() override { withholdFolderCapabilities({}); }

    // A pending file holding `content`, made in `folder`.
    static std::unique_ptr<PendingFile> pending(Folder& folder, const std::string& content) {
        auto file = std::make_unique<PendingFile>(folder, 0644);
        EXPECT_TRUE(file->valid());
        EXPECT_TRUE(file->write(content.data(), content.size()));
        EXPECT_TRUE(file->keepModificationTime({1057332622, 0}));
        return file;
    }
    TempDir dir;
};

// A file in another case, a dangling link and a folder under the names tried: the first two are
// taken, the folder is not, but nothing can be made there either; the claim goes on to the next
// number and leaves every one of them as it was.
TEST_P(FolderChanges, ClaimGivesTheFirstFreeNameAndReplacesNothing) {
    writeFile(dir / "SHOT0001.JPG", "older");
    ASSERT_EQ(symlink((dir / "nowhere").c_str(), (dir / "Shot0001_1.jpg").c_str()), 0);
    std::filesystem::create_directories(dir / "Shot0001_2.jpg");
    Folder folder(dir.path());
    auto file = pending(folder, "ours");
    std::vector<CopyStep> steps;
    const auto claimed = folder.claimFreeName("Shot0001.jpg", *file,
                                              [&](const CopyStep& step) { steps.push_back(step); });
    ASSERT_TRUE(claimed) << std::strerror(errno);
    EXPECT_EQ(*claimed, "Shot0001_3.jpg");
    ASSERT_TRUE(file->close());
    EXPECT_EQ(readFile(dir / "Shot0001_3.jpg"), "ours");
    EXPECT_EQ(test::modificationTime(dir / "Shot0001_3.jpg"), 1057332622);
    EXPECT_EQ(readFile(dir / "SHOT0001.JPG"), "older");
    EXPECT_FALSE(exists(dir / "nowhere"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "Shot0001_2.jpg"));
    EXPECT_TRUE(hiddenNames(dir.path()).empty());
    EXPECT_TRUE(folder.isTaken("shot0001_3.JPG"));
    // Only a copy tells its steps: the name before it is made, then the file that stands there.
    if (GetParam().allowed.hardLinks) {
        EXPECT_TRUE(steps.empty());
    } else {
        ASSERT_FALSE(steps.empty());
        EXPECT_EQ(steps.back().name, "Shot0001_3.jpg");
        struct stat made {};
        ASSERT_EQ(stat((dir / "Shot0001_3.jpg").c_str(), &made), 0);
        EXPECT_EQ(steps.back().inode, static_cast<unsigned long long>(made.st_ino));
    }
}

// Another program that takes the name being tried in the instant before the claim keeps it: the
// claim moves on. (Only a copy lets a test act in that instant.)
TEST_P(FolderChanges, NameTakenInTheInstantBeforeTheClaimStaysTheirs) {
    if (GetParam().allowed.hardLinks) {
        GTEST_SKIP() << "only a copy is told its name before it is tried";
    }
    Folder folder(dir.path());
    auto file = pending(folder, "ours");
    const auto claimed = folder.claimFreeName("Shot0001.jpg", *file, [&](const CopyStep& step) {
        if (step.inode == 0 && step.name == "Shot0001.jpg") {
            writeFile(dir / "shot0001.jpg", "theirs");
            writeFile(dir / "Shot0001.jpg", "theirs too");
        }
    });
    ASSERT_TRUE(claimed);
    EXPECT_EQ(*claimed, "Shot0001_1.jpg");
    EXPECT_EQ(readFile(dir / "Shot0001.jpg"), "theirs too");
    EXPECT_EQ(readFile(dir / "shot0001.jpg"), "theirs");
    EXPECT_EQ(readFile(dir / "Shot0001_1.jpg"), "ours");
}

// A move is one rename that never replaces; where the file system has none it is refused with
// ENOTSUP before anything is done, so that the caller links or copies instead.
TEST_P(FolderChanges, MoveNeverReplacesOrSaysItCannot) {
    TempDir other;
    writeFile(dir / "Shot0001.bmp", "picture");
    writeFile(other / "shot0001.BMP", "older");
    Folder source(dir.path());
    Folder target(other.path());
    const auto moved = target.moveHere(source, "Shot0001.bmp", "Shot0001.bmp");
    if (!GetParam().allowed.noReplaceRename) {
        EXPECT_FALSE(moved);
        EXPECT_EQ(errno, ENOTSUP);
        EXPECT_EQ(readFile(dir / "Shot0001.bmp"), "picture");
        EXPECT_EQ(readFile(other / "shot0001.BMP"), "older");
        return;
    }
    ASSERT_TRUE(moved);
    EXPECT_EQ(*moved, "Shot0001_1.bmp");
    EXPECT_EQ(readFile(other / "Shot0001_1.bmp"), "picture");
    EXPECT_EQ(readFile(other / "shot0001.BMP"), "older");
    EXPECT_FALSE(source.find("shot0001.bmp"));
    EXPECT_TRUE(target.isTaken("SHOT0001_1.BMP"));
    // Within one folder, the index knows both sides of the rename at once.
    const auto renamed = target.moveHere(target, "Shot0001_1.bmp", "Renamed.bmp");
    ASSERT_TRUE(renamed);
    EXPECT_EQ(*renamed, "Renamed.bmp");
    EXPECT_FALSE(target.find("shot0001_1.bmp"));
    EXPECT_TRUE(target.isTaken("renamed.BMP"));
    EXPECT_EQ(readFile(other / "Renamed.bmp"), "picture");
    if (std::filesystem::is_directory("/dev/shm")) {
        TempDir shm("/dev/shm");
        Folder elsewhere(shm.path());
        EXPECT_FALSE(elsewhere.moveHere(target, "Renamed.bmp", "Shot0001.bmp"));
        EXPECT_EQ(errno, EXDEV);
    }
}

TEST_P(FolderChanges, LinkNeverReplacesOrSaysItCannot) {
    TempDir other;
    writeFile(dir / "Shot0001.bmp", "picture");
    writeFile(other / "Shot0001.bmp", "older");
    Folder source(dir.path());
    Folder target(other.path());
    const auto linked = target.linkHere(source, "Shot0001.bmp", "Shot0001.bmp");
    if (!GetParam().allowed.hardLinks) {
        EXPECT_FALSE(linked);
        EXPECT_EQ(errno, ENOTSUP);
        return;
    }
    ASSERT_TRUE(linked);
    EXPECT_EQ(*linked, "Shot0001_1.bmp");
    EXPECT_EQ(readFile(other / "Shot0001_1.bmp"), "picture");
    EXPECT_EQ(readFile(other / "Shot0001.bmp"), "older");
    EXPECT_EQ(readFile(dir / "Shot0001.bmp"), "picture");
}

// Only the very file that was read goes. One saved anew under the name before it is taken away
// is not touched; one swapped in while it is being taken away is put back, under the next free
// name when its own was taken meanwhile. Nothing stays under a private name.
TEST_P(FolderChanges, RemovesOnlyTheFileThatWasRead) {
    writeFile(dir / "Shot0001.bmp", "read");
    Folder folder(dir.path());
    const FileIdentity read = *folder.identityAt("Shot0001.bmp", true);
    EXPECT_EQ(folder.removeIfUnchanged("Shot0001.bmp", read, ".pelliwick-1.taken").how,
              Removal::Removed);
    EXPECT_FALSE(exists(dir / "Shot0001.bmp"));
    EXPECT_FALSE(folder.find("Shot0001.bmp"));
    EXPECT_EQ(folder.removeIfUnchanged("Shot0001.bmp", read, ".pelliwick-2.taken").how,
              Removal::Vanished);

    writeFile(dir / "Shot0002.bmp", "read");
    const FileIdentity second = *folder.identityAt("Shot0002.bmp", true);
    writeFile(dir / "Shot0002.bmp", "saved anew, longer");
    const RemovalResult changed =
        folder.removeIfUnchanged("Shot0002.bmp", second, ".pelliwick-3.taken");
    EXPECT_EQ(changed.how, Removal::Changed);
    EXPECT_EQ(changed.keptAs, "Shot0002.bmp");

    writeFile(dir / "Shot0003.bmp", "read");
    const FileIdentity third = *folder.identityAt("Shot0003.bmp", true);
    const RemovalResult swapped =
        folder.removeIfUnchanged("Shot0003.bmp", third, ".pelliwick-4.taken", [&](RemovalStep s) {
            if (s == RemovalStep::BeforeTakingAway) {
                std::filesystem::remove(dir / "Shot0003.bmp");
                writeFile(dir / "Shot0003.bmp", "the game's new one");
            } else {
                writeFile(dir / "SHOT0003.BMP", "and another");
            }
        });
    EXPECT_EQ(swapped.how, Removal::Changed);
    EXPECT_EQ(swapped.keptAs, "Shot0003_1.bmp");
    EXPECT_EQ(readFile(dir / "Shot0003_1.bmp"), "the game's new one");
    EXPECT_EQ(readFile(dir / "SHOT0003.BMP"), "and another");
    EXPECT_EQ(readFile(dir / "Shot0002.bmp"), "saved anew, longer");
    EXPECT_TRUE(hiddenNames(dir.path()).empty());
}

// A private file is never opened through a link or a second name of a file elsewhere, and
// nothing but a regular file is opened at all.
TEST_P(FolderChanges, PrivateFileOnlyOurOwn) {
    TempDir outside;
    writeFile(outside / "precious", "keep me");
    ASSERT_EQ(symlink((outside / "precious").c_str(), (dir / "link").c_str()), 0);
    ASSERT_EQ(link((outside / "precious").c_str(), (dir / "second").c_str()), 0);
    std::filesystem::create_directories(dir / "folder");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    Folder folder(dir.path());
    const struct {
        const char* name;
        int error;
    } refused[] = {{"link", ELOOP}, {"second", EMLINK}, {"folder", EINVAL}, {"fifo", EINVAL}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(folder.openPrivateFile(c.name));
        EXPECT_EQ(errno, c.error);
    }
    EXPECT_EQ(readFile(outside / "precious"), "keep me");
    UniqueFd made = folder.openPrivateFile(".journal");
    ASSERT_TRUE(made);
    EXPECT_TRUE(folder.find(".JOURNAL"));
    EXPECT_TRUE(folder.removeIfSame(".journal", *identityOf(made.get())));
    // Another file under a private name is not ours to remove.
    writeFile(dir / ".journal", "theirs");
    EXPECT_FALSE(folder.removeIfSame(".journal", *identityOf(made.get())));
    EXPECT_EQ(readFile(dir / ".journal"), "theirs");
}

INSTANTIATE_TEST_SUITE_P(EachKind, FolderChanges, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Capabilities>& kind) {
                             return std::string(kind.param.name);
                         });

}  // namespace
}  // namespace pelliwick
