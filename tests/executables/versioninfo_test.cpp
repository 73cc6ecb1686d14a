// The version block itself: query semantics, bounds, and finding the block in ELF and PE files.
#include "executables/versioninfo.h"

#include <gtest/gtest.h>

#include <string>

#include "support/versionblocks.h"

namespace pelliwick {
namespace {

using testing::Bytes;
using testing::textAt;

TEST(VersionQuery, FindsSubBlocksIgnoringCaseAndEmptyComponents) {
    const Bytes block = buildVersionBlock(testing::blockLayout("1.0.1.9", 0x08));

    const auto root = verQueryValue(block, "\\");
    ASSERT_TRUE(root);
    EXPECT_FALSE(root->text);
    const auto fixed = parseFixedFileInfo(root->bytes);
    ASSERT_TRUE(fixed);
    EXPECT_EQ(fixed->fileFlags, 0x08u);
    EXPECT_TRUE(verQueryValue(block, ""));

    const auto translation = verQueryValue(block, "\\VarFileInfo\\Translation");
    ASSERT_TRUE(translation);
    EXPECT_EQ(Bytes(translation->bytes.begin(), translation->bytes.end()),
              (Bytes{0x09, 0x04, 0xE4, 0x04}));

    const struct {
        const char* path;
        const char* text;
    } cases[] = {
        {"\\StringFileInfo\\040904E4\\FileVersion", "1.0.1.9"},
        {"\\stringfileinfo\\040904e4\\FILEVERSION", "1.0.1.9"},
        {"\\\\StringFileInfo\\\\040904E4\\FileVersion\\", "1.0.1.9"},
        {"StringFileInfo\\040904E4\\ProductName", "Test"},
        {"\\StringFileInfo\\040904E4\\FileVersio", "<none>"},  // a prefix is not the key
        {"\\StringFileInfo\\040904E4\\FileVersionX", "<none>"},
        {"\\StringFileInfo\\040904B0\\FileVersion", "<none>"},
        {"\\StringFileInfo\\040904E4\\FileVersion\\More", "<none>"},
        {"/StringFileInfo/040904E4/FileVersion", "<none>"},  // only the backslash separates
    };
    for (const auto& c : cases) {
        EXPECT_EQ(textAt(block, c.path), c.text) << c.path;
    }
}

// Offset of the first UTF-16 unit of `text` in the block.
std::size_t find16(const Bytes& block, const std::string& text) {
    for (std::size_t at = 0; at + text.size() * 2 <= block.size(); at += 2) {
        bool same = true;
        for (std::size_t i = 0; i < text.size() && same; ++i) {
            same = block[at + 2 * i] == static_cast<std::uint8_t>(text[i]) &&
                   block[at + 2 * i + 1] == 0;
        }
        if (same) {
            return at;
        }
    }
    ADD_FAILURE() << text << " not in block";
    return 0;
}

TEST(VersionQuery, TextStopsAtItsZeroAndNeverLeavesItsNode) {
    const std::string path = "\\StringFileInfo\\040904E4\\FileVersion";
    Bytes block = buildVersionBlock(testing::blockLayout("1.0.1.9"));
    const std::size_t value = find16(block, "1.0.1.9");

    Bytes cut = block;
    testing::put16(cut, value + 6, 0);  // "1.0" then a zero
    EXPECT_EQ(textAt(cut, path), "1.0");

    // A declared length far past the node, and no terminator: the node's end still bounds it.
    Bytes unterminated = block;
    const std::size_t node = value - 32;  // 6-byte header, "FileVersion" and its zero, padding
    testing::put16(unterminated, node + 2, 0x7FFF);
    for (std::size_t at = value; at < node + block[node]; ++at) {
        if (unterminated[at] == 0) {
            unterminated[at] = 'x';
        }
    }
    const auto found = verQueryValue(unterminated, path);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->bytes.data() + found->bytes.size(), unterminated.data() + node + block[node]);

    // A node that claims more than its parent holds is not read.
    Bytes overlong = block;
    testing::put16(overlong, node, 0xFFF0);
    EXPECT_EQ(textAt(overlong, path), "<none>");
}

TEST(VersionQuery, EveryTruncationStaysInsideTheBuffer) {
    const Bytes block = buildVersionBlock(testing::blockLayout("1.0.1.9"));
    for (std::size_t n = 0; n < block.size(); ++n) {
        // Copied, so that AddressSanitizer sees a read past the cut.
        const Bytes prefix(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n));
        for (const char* path :
             {"\\", "\\VarFileInfo\\Translation", "\\StringFileInfo\\040904E4\\FileVersion"}) {
            if (const auto value = verQueryValue(prefix, path)) {
                EXPECT_LE(value->bytes.data() + value->bytes.size(), prefix.data() + prefix.size());
            }
        }
    }
    Bytes zeroLength = block;
    testing::put16(zeroLength, 0, 0);
    EXPECT_FALSE(verQueryValue(zeroLength, "\\"));
}

TEST(VersionExtraction, FindsTheBlockInElfAndPeFiles) {
    const testing::TempDir dir;
    const Bytes block = buildVersionBlock(testing::blockLayout("3.1.4.1"));
    for (const char* format : {"elf64-x86-64", "elf32-i386", "elf64-big", "elf32-big"}) {
        EXPECT_EQ(extractVersionInfo(testing::elfObject(dir, block, format)), block) << format;
    }
    EXPECT_EQ(extractVersionInfo(testing::peImage(block, false)), block);
    EXPECT_EQ(extractVersionInfo(testing::peImage(block, true)), block);

    // Trailing bytes after the root (section padding) are not part of the block.
    Bytes padded = block;
    padded.resize(block.size() + 12, 0xEE);
    EXPECT_EQ(extractVersionInfo(testing::elfObject(dir, padded, "elf64-x86-64")), block);
}

TEST(VersionExtraction, OtherAndDamagedFilesHaveNone) {
    const testing::TempDir dir;
    const Bytes block = buildVersionBlock(testing::blockLayout("3.1.4.1"));

    EXPECT_FALSE(extractVersionInfo(testing::elfObject(dir, block, "elf64-x86-64", ".data")));
    EXPECT_FALSE(extractVersionInfo(Bytes{'B', 'M', 0, 0, 0, 0}));
    EXPECT_FALSE(extractVersionInfo(Bytes{}));

    testing::PeLayout layout;
    const Bytes pe = testing::peImage(block, false, &layout);
    Bytes outside = pe;
    testing::put32(outside, layout.dataEntry, 0x00100000);  // an RVA no section holds
    EXPECT_FALSE(extractVersionInfo(outside));
    Bytes tooLong = pe;
    testing::put32(tooLong, layout.dataEntry + 4, 0x10000);
    EXPECT_FALSE(extractVersionInfo(tooLong));
    Bytes rootTooLong = pe;
    testing::put16(rootTooLong, layout.block, static_cast<std::uint32_t>(block.size() + 4));
    EXPECT_FALSE(extractVersionInfo(rootTooLong));

    // Cut anywhere, a file gives nothing or the whole block, and reads nothing past its end.
    const Bytes elf = testing::elfObject(dir, block, "elf32-i386");
    for (const Bytes* image : {&pe, &elf}) {
        for (std::size_t n = 0; n < image->size(); ++n) {
            const Bytes prefix(image->begin(), image->begin() + static_cast<std::ptrdiff_t>(n));
            const auto found = extractVersionInfo(prefix);
            EXPECT_TRUE(!found || *found == block) << n;
        }
    }
}

}  // namespace
}  // namespace pelliwick
