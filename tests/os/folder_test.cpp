// A folder opened once: names found ignoring case through an index that is kept true without
// reading the folder again, and the identity that tells a file from another.
#include "os/folder.h"
#include "os/pendingfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "support/files.h"
#include "support/tempdir.h"

namespace pelliwick {
namespace {

using test::TempDir;
using test::writeFile;

TEST(Folder, FindsNamesIgnoringCaseExactSpellingFirst) {
    TempDir dir;
    std::filesystem::create_directories(dir / "Game/System");
    writeFile(dir / "Game/System/SHOT0001.BMP", "");
    writeFile(dir / "Game/System/Shot0001.bmp", "");
    writeFile(dir / "Game/System/shot0002.BMP", "");
    Folder folder(dir / "game/system");
    ASSERT_TRUE(folder.valid());
    EXPECT_EQ(folder.path(), dir / "Game/System/");
    EXPECT_EQ(folder.find("Shot0001.bmp"), "Shot0001.bmp");
    EXPECT_EQ(folder.find("shot0001.bmp"), "SHOT0001.BMP");  // first in byte order
    EXPECT_EQ(folder.find("SHOT0002.bmp"), "shot0002.BMP");
    EXPECT_EQ(folder.find("missing.bmp"), std::nullopt);
    EXPECT_FALSE(Folder(dir / "missing").valid());
    Folder game(dir / "game");
    const Folder system(game, "SYSTEM");
    EXPECT_TRUE(system.sameFolderAs(folder));
}

// A name is taken by a file or a link (a dangling one too) in any letter case; a folder, or a link
// to one, does not take it.
TEST(Folder, TakenByFilesAndLinksNotByFolders) {
    TempDir dir;
    writeFile(dir / "File.JPG", "");
    std::filesystem::create_directories(dir / "folder.jpg");
    ASSERT_EQ(symlink((dir / "nowhere").c_str(), (dir / "dangling.jpg").c_str()), 0);
    ASSERT_EQ(symlink((dir / "folder.jpg").c_str(), (dir / "tofolder.jpg").c_str()), 0);
    Folder folder(dir.path());
    const struct {
        const char* name;
        bool taken;
    } cases[] = {{"file.jpg", true},     {"FILE.jpg", true},      {"folder.jpg", false},
                 {"dangling.jpg", true}, {"tofolder.jpg", false}, {"free.jpg", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(folder.isTaken(c.name), c.taken) << c.name;
    }
}

// A taken name's numbered variants: its base name, "_" and a number, and its extension, formed
// from the name itself, so suffixes never pile up.
TEST(numberedName, WorkedExamples) {
    const struct {
        const char* name;
        std::uint64_t n;
        const char* expected;
    } cases[] = {
        {"Shot0001.jpg", 1, "Shot0001_1.jpg"},
        {"Shot0001.bmp", 3, "Shot0001_3.bmp"},
        {"07-04-2003_153022.jpg", 1, "07-04-2003_153022_1.jpg"},
        {"a.b.jpg", 1, "a.b_1.jpg"},
        {"readme", 1, "readme_1"},
        {"Shot0001_1.jpg", 1, "Shot0001_1_1.jpg"},
        {".jpg", 1, "_1.jpg"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(numberedName(c.name, c.n), c.expected) << c.name;
    }
}

// The first free one is looked for ignoring case, and a folder does not count as taken.
TEST(Folder, FirstFreeNameIgnoresCaseAndSkipsFolders) {
    TempDir dir;
    writeFile(dir / "Shot0001.bmp", "");
    writeFile(dir / "SHOT0001_1.BMP", "");                        // taken whatever its case
    std::filesystem::create_directories(dir / "Shot0001_2.bmp");  // a folder does not count
    writeFile(dir / "readme", "");
    Folder folder(dir.path());
    EXPECT_EQ(folder.firstFreeName("Shot0001.bmp"), "Shot0001_2.bmp");
    EXPECT_EQ(folder.firstFreeName("readme"), "readme_1");
    EXPECT_EQ(folder.firstFreeName("free.bmp"), "free.bmp");
}

TEST(Folder, ListsInNameOrderIgnoringCase) {
    TempDir dir;
    for (const char* name : {"Shot0003.bmp", "shot0001.BMP", "SHOT0002.bmp", "readme.txt"}) {
        writeFile(dir / name, "");
    }
    std::filesystem::create_directories(dir / "shot0000.bmp");
    Folder folder(dir.path());
    EXPECT_EQ(folder.list("shot*.bmp"), (std::vector<std::string>{"shot0000.bmp", "shot0001.BMP",
                                                                  "SHOT0002.bmp", "Shot0003.bmp"}));
}

// The index follows this program's own changes without reading the folder again, and reads it
// again whenever something else changed it.
TEST(Folder, IndexFollowsOwnChangesAndSeesOthers) {
    TempDir dir;
    Folder folder(dir.path());
    EXPECT_FALSE(folder.isTaken("a.jpg"));
    PendingFile file(folder, 0644);
    ASSERT_TRUE(file.claimName("a.jpg"));
    EXPECT_TRUE(folder.isTaken("A.JPG"));
    ASSERT_TRUE(folder.removeIfSame("a.jpg", *folder.identityAt("a.jpg", false)));
    EXPECT_FALSE(folder.isTaken("a.jpg"));

    // Another program's file, made a while after the index was read: the folder's times differ.
    usleep(20000);
    writeFile(dir / "B.JPG", "theirs");
    EXPECT_TRUE(folder.isTaken("b.jpg"));
    usleep(20000);
    std::filesystem::remove(dir / "B.JPG");
    EXPECT_FALSE(folder.isTaken("b.jpg"));

    // A watch's events keep it true as well.
    writeFile(dir / "c.jpg", "");
    folder.seen("c.jpg", true);
    folder.caughtUp();
    EXPECT_TRUE(folder.isTaken("C.jpg"));
}

// A change another program makes after the index last looked is never taken in along with one of
// this program's own: the name it took, in another letter case, stays taken.
TEST(Folder, OwnChangeNeverTakesInAnotherProgramsChange) {
    for (const bool adding : {true, false}) {
        SCOPED_TRACE(adding);
        TempDir dir;
        writeFile(dir / "Shot0194.bmp", "");
        Folder folder(dir.path());
        EXPECT_FALSE(folder.isTaken("Shot0195.jpg"));
        writeFile(dir / "SHOT0195.JPG", "theirs");
        if (adding) {
            PendingFile file(folder, 0644);
            ASSERT_TRUE(file.claimName("Shot0194.jpg"));
        } else {
            ASSERT_TRUE(
                folder.removeIfSame("Shot0194.bmp", *folder.identityAt("Shot0194.bmp", false)));
        }
        EXPECT_TRUE(folder.isTaken("Shot0195.jpg"));
        EXPECT_EQ(folder.find("shot0194.jpg").has_value(), adding);
    }
}

// Every spelling of a name is found, through growth of the table and removals.
TEST(NameIndex, FindsEverySpellingThroughGrowthAndRemoval) {
    NameIndex index;
    const auto spellings = [&](const std::string& name) {
        std::set<std::string> found;
        index.forEachSpelling(name, [&](std::string_view s, EntryType) { found.emplace(s); });
        return found;
    };
    for (int i = 0; i < 5000; ++i) {
        index.add("Shot" + std::to_string(i) + ".jpg", EntryType::File);
    }
    index.add("SHOT7.JPG", EntryType::File);
    index.add("Shot7.jpg", EntryType::File);  // already there: not added twice
    EXPECT_EQ(spellings("shot7.jpg"), (std::set<std::string>{"SHOT7.JPG", "Shot7.jpg"}));
    for (int i = 0; i < 5000; i += 2) {
        index.remove("Shot" + std::to_string(i) + ".jpg");
    }
    index.remove("shot7.jpg");  // not that spelling: nothing goes
    EXPECT_TRUE(spellings("SHOT4.JPG").empty());
    EXPECT_EQ(spellings("shot4999.JPG"), std::set<std::string>{"Shot4999.jpg"});
    for (int i = 0; i < 5000; i += 2) {
        index.add("shot" + std::to_string(i) + ".JPG", EntryType::File);
    }
    EXPECT_EQ(spellings("Shot4.jpg"), std::set<std::string>{"shot4.JPG"});
    std::size_t all = 0;
    index.forEach([&](std::string_view, EntryType) { ++all; });
    EXPECT_EQ(all, 5001u);
    EXPECT_TRUE(spellings("nothing.jpg").empty());
}

// Operations made through the folder stay in it when its path is swapped for a link meanwhile.
TEST(Folder, StaysTheFolderOpenedWhateverBecomesOfItsPath) {
    TempDir root;
    std::filesystem::create_directories(root / "shots");
    std::filesystem::create_directories(root / "elsewhere");
    Folder folder(root / "shots");
    std::filesystem::rename(root / "shots", root / "moved");
    ASSERT_EQ(symlink((root / "elsewhere").c_str(), (root / "shots").c_str()), 0);
    ASSERT_EQ(close(openat(folder.fd(), "x.jpg", O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644)),
              0);
    EXPECT_TRUE(test::exists(root / "moved/x.jpg"));
    EXPECT_TRUE(test::entryNames(root / "elsewhere").empty());
}

TEST(FileIdentity, ANewFileOrMoreBytesUnderTheNameIsAnother) {
    TempDir dir;
    const std::string path = dir / "shot.bmp";
    writeFile(path, "picture");
    const auto read = identityAt(AT_FDCWD, path, true);
    ASSERT_TRUE(read);
    EXPECT_EQ(identityAt(AT_FDCWD, path, true), read);

    writeFile(dir / "new.bmp", "picture");
    ASSERT_EQ(rename((dir / "new.bmp").c_str(), path.c_str()), 0);
    const auto replaced = identityAt(AT_FDCWD, path, true);
    ASSERT_TRUE(replaced);
    EXPECT_FALSE(replaced->sameFile(*read));

    const int appender = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_EQ(write(appender, "more", 4), 4);
    close(appender);
    const auto grown = identityAt(AT_FDCWD, path, true);
    EXPECT_TRUE(grown->sameFile(*replaced));
    EXPECT_NE(*grown, *replaced);
    unlink(path.c_str());
    EXPECT_FALSE(identityAt(AT_FDCWD, path, true));
}

}  // namespace
}  // namespace pelliwick
