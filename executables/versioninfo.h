// Version information blocks in the VS_VERSIONINFO format: the fixed file information, the
// StringFileInfo tables and VarFileInfo\Translation. This unit finds the block a file carries (a
// named section of our ELF executables, the RT_VERSION resource of a PE file) and answers sub-block
// queries on it the way the Windows version services do. The blocks are written at build time by
// tools/versionblockwriter.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pelliwick {

// The ELF section that holds our executables' version information block.
inline constexpr std::string_view kVersionSectionName = ".pelliwick.version";

inline constexpr std::uint32_t kFixedFileInfoSignature = 0xFEEF04BD;
inline constexpr std::size_t kFixedFileInfoSize = 52;
// A block's length is a 16-bit field, so no block is longer than this.
inline constexpr std::size_t kMaxVersionBlockSize = 0xFFFF;

// --- Finding the block in a file -------------------------------------------------------------

// The size in bytes of the version information block that the file carries; 0 when it carries
// none: a missing file, a folder or anything but a regular file, a file that cannot be read, a
// file that is neither ELF nor PE, or one whose block is absent or does not fit its container.
// The path's existing components are resolved ignoring case, as the file-exists test does.
std::uint32_t fileVersionInfoSize(std::string_view path);

// Fills the buffer with the first buffer.size() bytes of the file's block (all of it when the
// buffer is at least fileVersionInfoSize long). False when the buffer is empty or the file has no
// block any more; the buffer's content is then unspecified.
bool getFileVersionInfo(std::string_view path, std::span<std::uint8_t> buffer);

// The block carried by a file image held in memory: an ELF file's section kVersionSectionName
// (ELF32 and ELF64, either byte order), or a PE file's first RT_VERSION resource (first name,
// first language). Every offset and size is checked against the image; anything malformed, and
// any other kind of file, gives nothing. The result is trimmed to the root's own length.
std::optional<std::vector<std::uint8_t>> extractVersionInfo(std::span<const std::uint8_t> image);

// --- Querying a block ---------------------------------------------------------------------------

// A value found in a block. Binary values (the fixed file information, the translation table)
// hold their declared length, cut where their node ends. Text values hold their UTF-16LE code
// units up to the terminating zero, or up to the end of their node when there is none.
struct VersionValue {
    std::span<const std::uint8_t> bytes;
    bool text = false;
};

// Looks a sub-block path up: components separated by "\" (empty ones skipped, so "\" is the root
// whose value is the fixed file information), each matched against the children's keys ignoring
// ASCII case, e.g. "\VarFileInfo\Translation" or "\StringFileInfo\040904E4\FileVersion". Every
// length is bounded by the node that encloses it and children start on 32-bit boundaries. Gives
// nothing when a component is missing or the block is malformed where the path leads.
std::optional<VersionValue> verQueryValue(std::span<const std::uint8_t> block,
                                          std::string_view subBlock);

// A text value as UTF-8 (unpaired surrogates become U+FFFD); a binary value's bytes are read as
// UTF-16LE text in the same way, up to a zero unit.
std::string versionValueText(const VersionValue& value);

// The fixed file information record (VS_FIXEDFILEINFO) without its signature.
struct FixedFileInfo {
    std::uint32_t strucVersion = 0x00010000;
    std::uint32_t fileVersionMS = 0;
    std::uint32_t fileVersionLS = 0;
    std::uint32_t productVersionMS = 0;
    std::uint32_t productVersionLS = 0;
    std::uint32_t fileFlagsMask = 0x3F;
    std::uint32_t fileFlags = 0;
    std::uint32_t fileOS = 0;
    std::uint32_t fileType = 1;  // an application
    std::uint32_t fileSubtype = 0;
    std::uint32_t fileDateMS = 0;
    std::uint32_t fileDateLS = 0;
};

// Reads the record from a value: nothing when it is shorter than kFixedFileInfoSize or its
// signature is not kFixedFileInfoSignature.
std::optional<FixedFileInfo> parseFixedFileInfo(std::span<const std::uint8_t> value);

}  // namespace pelliwick
