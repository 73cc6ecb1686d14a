// readVersionString and readFileVersion over files that carry blocks built here, and over our own
// executable, which the build gives its version block.
#include "version/versionreader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "os/executable.h"
#include "support/versionblocks.h"

namespace pelliwick {
namespace {

using testing::Bytes;

// One read, flattened for comparison. readVersionOf fills it by position, so the order of the
// members matters.
struct Read {
    bool ok = false;
    std::int32_t major = -7, minor = -7, release = -7, build = -7;
    std::string flags = "stale";
};

// `ok` comes from version.whole, which can be false while the numbers still hold what was read.
Read readVersionOf(const std::string& path) {
    const FileVersion version = pelliwick::readFileVersion(path);
    return {version.whole,           version.numbers.major, version.numbers.minor,
            version.numbers.release, version.numbers.build, version.buildFlags};
}

// Writing again under the same name replaces the file, so a test that loops over cases must read
// each one before it writes the next.
std::string writePe(const testing::TempDir& dir, const VersionBlockLayout& wanted,
                    const std::string& name = "game.exe") {
    const std::string path = dir / name;
    testing::writeBytes(path, testing::peImage(buildVersionBlock(wanted)));
    return path;
}

TEST(readFileVersion, SplitsTheFileVersionText) {
    const testing::TempDir dir;
    // The last part is the build and the parts before it fill in from major: "1.2.3" gives build 3
    // and release 0, "7" gives a build alone. Beyond three dots the rest stays one part, so
    // "1.2.3.4.5" ends in "4.5", which is no number and counts as 0. Blanks before a number are
    // skipped, and those at the very end of the text too, but the one after the 1 in "1 .2.3.4"
    // spoils that part. "$", "x" and "0x" start hexadecimal numbers, and a value too large for 32
    // bits gives 0.
    const struct {
        const char* text;
        std::int32_t major, minor, release, build;
    } cases[] = {
        {"1.0.1.9", 1, 0, 1, 9},
        {"1.2.3", 1, 2, 0, 3},
        {"1.2", 1, 0, 0, 2},
        {"7", 0, 0, 0, 7},
        {"1.2.3.4.5", 1, 2, 3, 0},
        {"1, 0, 1, 9", 0, 0, 0, 0},
        {"2.0.0.5 beta", 2, 0, 0, 0},
        {"0.0.0.0", 0, 0, 0, 0},
        {"", 0, 0, 0, 0},
        {" 1. 2.3.\t9 \r\n", 1, 2, 3, 9},
        {"1 .2.3.4", 0, 2, 3, 4},
        {"$A.x1F.-3.0x10", 10, 31, -3, 16},
        {"4294967296.1.1.1", 0, 1, 1, 1},
    };
    for (const auto& c : cases) {
        const Read r = readVersionOf(writePe(dir, testing::blockLayout(c.text)));
        // A part that is no number does not make the read fail: each block here has its fixed
        // record, and that decides.
        EXPECT_TRUE(r.ok) << c.text;
        EXPECT_EQ((std::array{r.major, r.minor, r.release, r.build}),
                  (std::array{c.major, c.minor, c.release, c.build}))
            << '"' << c.text << '"';
        EXPECT_EQ(r.flags, "") << c.text;
    }
}

TEST(readFileVersion, BuildFlagsInTheirOrderWithoutTheMask) {
    const testing::TempDir dir;
    // One text at most is given, whatever the number of bits set. Pre-Release (0x02) goes before
    // DEBUG (0x01), and Private Build (0x08) before Special Build (0x20). The mask has no say:
    // 0x08 counts though 0x37 leaves it out, and 0x3F counts under a mask of 0.
    const struct {
        std::uint32_t flags, mask;
        const char* text;
    } cases[] = {
        {0x03, 0x3F, "Pre-Release"},
        {0x01, 0x3F, "DEBUG"},
        {0x08, 0x37, "Private Build"},
        {0x28, 0x3F, "Private Build"},
        {0x24, 0x3F, "Special Build"},
        {0x3F, 0x00, "Pre-Release"},
        {0x04, 0x3F, ""},
        {0x10, 0x3F, ""},
        {0xFFFFFFC0, 0x3F, ""},
    };
    for (const auto& c : cases) {
        const Read r =
            readVersionOf(writePe(dir, testing::blockLayout("5.6.7.8", c.flags, c.mask)));
        EXPECT_TRUE(r.ok) << std::hex << c.flags;
        EXPECT_EQ(r.flags, c.text) << std::hex << c.flags;
        EXPECT_EQ(r.build, 8);
    }
}

TEST(readFileVersion, ReadsTheFirstTranslationsTable) {
    const testing::TempDir dir;
    VersionBlockLayout wanted;
    // The first pair, 0x0407 and 0x04B0, names the table "040704B0". That table is stored second,
    // so a reader that took the first table stored would return 1.1.1.1.
    wanted.translations = {{0x0407, 0x04B0}, {0x0409, 0x04E4}};
    wanted.stringTables = {{"040904E4", {{"FileVersion", "1.1.1.1"}}},
                           {"040704b0", {{"FileVersion", "2.2.2.2"}}}};  // found ignoring case
    const std::string path = writePe(dir, wanted);
    EXPECT_EQ(readVersionString(path, "FileVersion"), "2.2.2.2");
    const Read r = readVersionOf(path);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.major, 2);
}

TEST(readFileVersion, MissingPartsOfTheBlock) {
    const testing::TempDir dir;

    // The table is found but has no "FileVersion": the text is empty and the numbers are 0, while
    // the flags still come from the fixed record.
    VersionBlockLayout noKey = testing::blockLayout("9.9.9.9", 0x01);
    noKey.stringTables[0].strings = {{"ProductName", "Test"}};
    const std::string noKeyPath = writePe(dir, noKey, "nokey.exe");
    EXPECT_EQ(readVersionString(noKeyPath, "FileVersion"), "");
    Read r = readVersionOf(noKeyPath);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ((std::array{r.major, r.minor, r.release, r.build}), (std::array{0, 0, 0, 0}));
    EXPECT_EQ(r.flags, "DEBUG");

    VersionBlockLayout noTranslation = testing::blockLayout("9.9.9.9");
    noTranslation.translations.clear();
    r = readVersionOf(writePe(dir, noTranslation, "notrans.exe"));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.major, 0);

    // No fixed record, or one without its signature: false, the numbers already read stay.
    VersionBlockLayout noFixed = testing::blockLayout("3.4.5.6");
    noFixed.fixedInfo.reset();
    r = readVersionOf(writePe(dir, noFixed, "nofixed.exe"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ((std::array{r.major, r.minor, r.release, r.build}), (std::array{3, 4, 5, 6}));
    EXPECT_EQ(r.flags, "");

    testing::PeLayout layout;
    Bytes unsigned_ =
        testing::peImage(buildVersionBlock(testing::blockLayout("3.4.5.6", 0x02)), false, &layout);
    unsigned_[layout.block + 40] ^= 0xFF;  // the signature: 6 + 32 bytes of key, then padding
    const std::string unsignedPath = dir / "unsigned.exe";
    testing::writeBytes(unsignedPath, unsigned_);
    r = readVersionOf(unsignedPath);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.build, 6);
    // The damaged record held 0x02, which would read as "Pre-Release"; without the signature its
    // flags are not used.
    EXPECT_EQ(r.flags, "");
}

TEST(readFileVersion, NoFileOrNoVersionInformation) {
    const testing::TempDir dir;
    const std::string text = dir / "notes.txt";
    testing::writeBytes(text, Bytes{'h', 'i'});
    const std::string elf = dir / "plain.o";
    // A well-formed ELF object whose 64 bytes of data sit in .data, not in the section that holds
    // version blocks.
    testing::writeBytes(elf, testing::elfObject(dir, Bytes(64, 1), "elf64-x86-64", ".data"));
    std::filesystem::create_directory(dir / "folder.exe");
    // A FIFO is no file to read: the reader must not wait on it for a writer.
    const std::string fifo = dir / "pipe.exe";
    // If the pipe could not be made, this path would be just another missing file, so the test
    // stops here.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    for (const std::string& path :
         {dir / "folder.exe", dir / "missing.exe", text, elf, fifo, std::string()}) {
        const Read r = readVersionOf(path);
        EXPECT_FALSE(r.ok) << path;
        EXPECT_EQ((std::array{r.major, r.minor, r.release, r.build}), (std::array{0, 0, 0, 0}))
            << path;
        EXPECT_EQ(r.flags, "") << path;
        EXPECT_EQ(readVersionString(path, "FileVersion"), "0.0.0.0") << path;
    }
}

TEST(readFileVersion, FindsTheFileIgnoringCase) {
    const testing::TempDir dir;
    // The name on disk differs from the one asked for in case alone, which a plain open on a
    // case-sensitive file system would not find.
    writePe(dir, testing::blockLayout("4.3.2.1"), "UT2003.EXE");
    const Read r = readVersionOf(dir / "ut2003.exe");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.major, 4);
}

TEST(readFileVersion, OurOwnExecutableCarriesItsVersion) {
    const std::string self = executablePath();
    const Read r = readVersionOf(self);
    EXPECT_TRUE(r.ok);
    // The program's version is written out three times in this test, as four numbers, as text and
    // as packed words; all must change together with the version the build embeds.
    EXPECT_EQ((std::array{r.major, r.minor, r.release, r.build}), (std::array{1, 0, 1, 9}));
    EXPECT_EQ(r.flags, "");
    EXPECT_EQ(ownFileVersion(), "1.0.1.9");
    EXPECT_EQ(readVersionString(self, "ProductName"), "Pelliwick");
    EXPECT_EQ(readVersionString(self, "CompanyName"), "The Pelliwick developers");
    EXPECT_EQ(readVersionString(self, "NoSuchKey"), "");

    // The size comes first because the caller provides the buffer that getFileVersionInfo fills.
    std::vector<std::uint8_t> block(fileVersionInfoSize(self));
    ASSERT_TRUE(getFileVersionInfo(self, block));
    // The path "\" names the root of the block, whose value is the fixed record.
    const auto fixed = parseFixedFileInfo(verQueryValue(block, "\\")->bytes);
    ASSERT_TRUE(fixed);
    EXPECT_EQ(fixed->fileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->fileVersionLS, 0x00010009u);
    EXPECT_EQ(fixed->fileFlagsMask, 0x3Fu);
    EXPECT_EQ(fixed->fileFlags, 0u);
}

}  // namespace
}  // namespace pelliwick
