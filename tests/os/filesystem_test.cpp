/*
 * Checks pattern matching and path lookup that ignore letter case on top of a file system that
 * respects it. Lookup goes component by component and gives back the spelling found on disk; the
 * existence checks, the listing and the making of folders are tried with paths spelled differently
 * from the real ones. The tests build their trees with exact names first, then ask with other
 * spellings.
 */
#include "os/filesystem.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cerrno>

#include <algorithm>

#include "base/exceptions.h"
#include "support/files.h"
#include "support/tempdir.h"

namespace pelliwick {
namespace {

using test::exists;
using test::TempDir;
using test::writeFile;

// The pattern must cover the whole name. In "shot1.bmpshot2.bmp" the star has to take
// "1.bmpshot2", so stopping at the first ".bmp" would be wrong. "a*?*b" needs at least one
// character between the ends: "ab" has none, "aXb" has the X.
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
    EXPECT_EQ(resolvePath(dir / "game/system/shot00001.bmp"), dir / "Game/System/Shot00001.BMP");
    // A doubled delimiter counts as one; a missing component ends the lookup, spelled as given.
    EXPECT_EQ(resolvePath(dir.path() + "/GAME//system/New/x"), dir / "Game/System/New/x");
    EXPECT_TRUE(fileExists(dir / "GAME/SYSTEM/SHOT00001.bmp"));
    // The same path as above: it exists, but the kind of entry decides.
    EXPECT_FALSE(folderExists(dir / "GAME/SYSTEM/SHOT00001.bmp"));
    EXPECT_TRUE(folderExists(dir / "game/system/"));
    EXPECT_FALSE(fileExists(dir / "game/system"));
    EXPECT_FALSE(fileExists(""));
    EXPECT_FALSE(folderExists(""));
}

TEST(CaseInsensitiveLookup, ExactSpellingWinsThenFirstInByteOrder) {
    TempDir dir;
    // The spelling created first is neither the exact match nor the first in byte order below, so
    // creation order cannot pass for the rule.
    for (const char* name : {"shot.bmp", "SHOT.bmp", "Shot.bmp"}) {
        writeFile(dir / name, name);
    }
    EXPECT_EQ(resolvePath(dir / "Shot.bmp"), dir / "Shot.bmp");
    // No spelling is exact here. Capitals sort before small letters, so "SHOT.bmp" comes before
    // "Shot.bmp" and "shot.bmp".
    EXPECT_EQ(resolvePath(dir / "sHoT.bmp"), dir / "SHOT.bmp");
}

TEST(CaseInsensitiveLookup, DanglingLinkCountsAsAFile) {
    TempDir dir;
    ASSERT_EQ(symlink((dir / "nowhere").c_str(), (dir / "link.jpg").c_str()), 0);
    // The entry itself counts, not its target: the name is in use although nothing can be read
    // through it.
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
    // The order of the listing is not relied on. Sorted by bytes, "Shot0001.BMP" comes first
    // because of its capital.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Shot0001.BMP", "shot0002.bmp", "shotdir.bmp"}));
    // A missing folder, or a file where a folder is expected, gives an empty list.
    EXPECT_TRUE(listMatching(dir / "missing/", "*").empty());
    EXPECT_TRUE(listMatching(dir / "System/Shot0001.BMP/", "*").empty());
}

TEST(ForceDirectories, MakesEveryMissingFolder) {
    TempDir dir;
    std::filesystem::create_directories(dir / "A");
    // "a" resolves to the existing "A", the doubled and trailing delimiters add nothing, and b, c
    // and d are made inside it.
    EXPECT_TRUE(forceDirectories(dir / "a/b//c/d/"));
    EXPECT_TRUE(folderExists(dir / "A/b/c/d"));
    EXPECT_FALSE(exists(dir / "a"));  // the existing folder was found, not made again
    EXPECT_TRUE(forceDirectories(dir / "A/b"));

    writeFile(dir / "file", "");
    // A regular file in the way cannot hold a folder, so the call fails.
    EXPECT_FALSE(forceDirectories(dir / "file/sub"));
    // Cleared so that the ENOENT below can only come from the call with the empty path.
    errno = 0;
    EXPECT_FALSE(forceDirectories(""));
    EXPECT_EQ(errno, ENOENT);
}

}  // namespace
}  // namespace pelliwick
