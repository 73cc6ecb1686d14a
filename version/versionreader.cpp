/*
 * Finds one string in a file's version block, and turns the "FileVersion" text into four numbers
 * with a short text for the build flags. readVersionString builds the query path from the block's
 * first translation, and splitFileVersion cuts the text it returns at the dots. readFileVersion
 * runs both, then loads the block a second time for the flags in the fixed record. No state is
 * kept between calls.
 */
#include "version/versionreader.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "base/numberordefault.h"
#include "executables/versioninfo.h"
#include "os/executable.h"
#include "os/filesystem.h"

namespace pelliwick {

namespace {

// The part before the first ".", and S moved past it; with no "." the part is empty and S stays.
std::string_view takeLeadingPart(std::string_view& s) {
    const std::size_t dot = s.find('.');
    if (dot == std::string_view::npos) {
        return {};
    }
    const std::string_view part = s.substr(0, dot);
    s.remove_prefix(dot + 1);
    return part;
}

std::string_view trimControlAndBlanks(std::string_view s) {
    // Without the cast, a signed char would make UTF-8 bytes above 127 negative, and they would be
    // trimmed too.
    auto low = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    while (!s.empty() && low(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && low(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// The file's version information block; nothing when it has none or it cannot be read.
std::optional<std::vector<std::uint8_t>> readBlock(std::string_view path) {
    const std::uint32_t size = fileVersionInfoSize(path);
    std::vector<std::uint8_t> block(size);
    if (size == 0 || !getFileVersionInfo(path, block)) {
        return std::nullopt;
    }
    return block;
}

}  // namespace

std::string readVersionString(std::string_view path, std::string_view key) {
    // Asked before readBlock, whose empty result cannot tell a file without version information
    // from one that fails to read.
    if (fileVersionInfoSize(path) == 0) {
        return "0.0.0.0";
    }
    const std::optional<std::vector<std::uint8_t>> block = readBlock(path);
    if (!block) {
        return {};
    }
    const auto translation = verQueryValue(*block, "\\VarFileInfo\\Translation");
    // One pair takes four bytes, all indexed below; further pairs are ignored.
    if (!translation || translation->bytes.size() < 4) {
        return {};
    }
    const auto& t = translation->bytes;
    char table[9];
    // Both halves are little-endian: bytes 09 04 E4 04 give 0x0409 and 0x04E4, so "040904E4".
    // Eight digits and the terminating zero fill the array.
    std::snprintf(table, sizeof table, "%4.4X%4.4X", static_cast<unsigned>(t[0] | (t[1] << 8)),
                  static_cast<unsigned>(t[2] | (t[3] << 8)));
    std::string query = "\\StringFileInfo\\";
    query += table;
    query += '\\';
    query += key;
    const auto value = verQueryValue(*block, query);
    return value ? versionValueText(*value) : std::string();
}

FileVersionNumbers splitFileVersion(std::string_view s) {
    FileVersionNumbers numbers;
    // Each call shortens s, so the order matters. A text with fewer dots leaves its last part to
    // build: "1.2.3" gives major 1, minor 2, release 0, build 3.
    numbers.major = numberOrDefault(takeLeadingPart(s), 0);
    numbers.minor = numberOrDefault(takeLeadingPart(s), 0);
    const std::size_t dot = s.find('.');
    if (dot != std::string_view::npos) {
        numbers.release = numberOrDefault(s.substr(0, dot), 0);
        s.remove_prefix(dot + 1);
    }
    numbers.build = numberOrDefault(trimControlAndBlanks(s), 0);
    return numbers;
}

FileVersion readFileVersion(std::string_view path) {
    FileVersion version;
    if (!fileExists(path)) {
        return version;
    }
    version.numbers = splitFileVersion(readVersionString(path, "FileVersion"));
    const std::optional<std::vector<std::uint8_t>> block = readBlock(path);
    if (!block) {
        return version;
    }
    // A root without a whole, signed record has no fixed file information to take flags from.
    const auto root = verQueryValue(*block, "\\");
    const auto fixed = root ? parseFixedFileInfo(root->bytes) : std::nullopt;
    if (!fixed) {
        return version;
    }
    const std::uint32_t flags = fixed->fileFlags;
    // The first match wins: flags 0x03 give "Pre-Release", not "DEBUG".
    if (flags & 0x02) {
        version.buildFlags = "Pre-Release";
    } else if (flags & 0x01) {
        version.buildFlags = "DEBUG";
    } else if (flags & 0x08) {
        version.buildFlags = "Private Build";
    } else if (flags & 0x20) {
        version.buildFlags = "Special Build";
    }
    // Reached even when no flag matched, so an empty buildFlags can go with a whole version.
    version.whole = true;
    return version;
}

std::string ownFileVersion() {
    return readVersionString(executablePath(), "FileVersion");
}

}  // namespace pelliwick
