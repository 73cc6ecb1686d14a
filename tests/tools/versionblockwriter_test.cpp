/*
 * Builds a version block in memory and reads its texts back through the version reader, so writer
 * and reader are checked against each other, then tries the packing of dotted version numbers and
 * the input that both functions must refuse.
 */
#include "tools/versionblockwriter.h"

#include <gtest/gtest.h>

#include <string>

#include "base/exceptions.h"
#include "executables/versioninfo.h"
#include "support/versionblocks.h"

namespace pelliwick {
namespace {

using testing::Bytes;
using testing::textAt;

TEST(VersionWriter, KeepsTextAndChecksVersionNumbers) {
    VersionBlockLayout wanted = testing::blockLayout("1.0.1.9");
    wanted.stringTables[0].strings.push_back({"Comments", "Grüße \xF0\x9F\x93\xB7"});
    wanted.stringTables[0].strings.push_back({"Schlüssel", "Wert"});
    const Bytes block = buildVersionBlock(wanted);
    EXPECT_EQ(textAt(block, "\\StringFileInfo\\040904E4\\Comments"), "Grüße \xF0\x9F\x93\xB7");
    // Only the ASCII letters change case here; the ü is the same in both spellings.
    EXPECT_EQ(textAt(block, "\\StringFileInfo\\040904E4\\SCHLüSSEL"), "Wert");
    EXPECT_EQ(block.size() % 4, 0u);

    // Each 32-bit word takes two parts, the earlier in its high half: 1.0 becomes 0x00010000 and
    // 1.9 becomes 0x00010009. Parts left out count as 0.
    EXPECT_EQ(packVersionNumber("1.0.1.9"), std::pair(0x00010000u, 0x00010009u));
    EXPECT_EQ(packVersionNumber("65535.2"), std::pair(0xFFFF0002u, 0u));
    for (const char* bad : {"", "1..2", "1.2.3.4.5", "65536", "1.x", "1.2.", "-1"}) {
        EXPECT_THROW(packVersionNumber(bad), Exception) << bad;
    }
    // In UTF-16 this text takes 80000 bytes, more than a block's 16-bit length field can state.
    wanted.stringTables[0].strings.push_back({"Huge", std::string(40000, 'a')});
    EXPECT_THROW(buildVersionBlock(wanted), Exception);
}

}  // namespace
}  // namespace pelliwick
