// Writes version information blocks (VS_VERSIONINFO) for the build and the tests: the generator
// embeds each program's block with it, and the tests build the blocks they read back. The programs
// only ever read blocks, so none of them links it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "executables/versioninfo.h"

namespace pelliwick {

struct VersionTranslation {
    std::uint16_t language = 0x0409;
    std::uint16_t codePage = 0x04E4;
};

struct VersionStringTable {
    std::string name;                                          // e.g. "040904E4"
    std::vector<std::pair<std::string, std::string>> strings;  // key, value (UTF-8)
};

struct VersionBlockLayout {
    std::optional<FixedFileInfo> fixedInfo = FixedFileInfo{};
    std::vector<VersionStringTable> stringTables;  // StringFileInfo, left out when empty
    std::vector<VersionTranslation> translations;  // VarFileInfo\Translation, left out when empty
};

// A file version "a.b.c.d" in the two 32-bit halves of the fixed record. Missing parts are 0;
// throws Exception "Invalid version number: %s" for a part that is not a number up to 65535.
std::pair<std::uint32_t, std::uint32_t> packVersionNumber(std::string_view text);

// The block as the Windows resource compiler lays it out: key "VS_VERSION_INFO", children padded
// to 32 bits, string values counted in UTF-16 units with their terminating zero. Throws Exception
// "Version information too large" when a node would pass kMaxVersionBlockSize bytes.
std::vector<std::uint8_t> buildVersionBlock(const VersionBlockLayout& layout);

}  // namespace pelliwick
