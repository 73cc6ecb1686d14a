#include "version/versionreader.h"

#include <cstdio>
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
    auto low = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    while (!s.empty() && low(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && low(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

std::vector<std::uint8_t> readBlock(std::string_view path, bool& ok) {
    const std::uint32_t size = fileVersionInfoSize(path);
    std::vector<std::uint8_t> block(size);
    ok = size > 0 && getFileVersionInfo(path, block);
    return block;
}

}  // namespace

std::string readVersionString(std::string_view path, std::string_view key) {
    if (fileVersionInfoSize(path) == 0) {
        return "0.0.0.0";
    }
    bool ok = false;
    const std::vector<std::uint8_t> block = readBlock(path, ok);
    if (!ok) {
        return {};
    }
    const auto translation = verQueryValue(block, "\\VarFileInfo\\Translation");
    if (!translation || translation->bytes.size() < 4) {
        return {};
    }
    const auto& t = translation->bytes;
    char table[9];
    std::snprintf(table, sizeof table, "%4.4X%4.4X", static_cast<unsigned>(t[0] | (t[1] << 8)),
                  static_cast<unsigned>(t[2] | (t[3] << 8)));
    std::string query = "\\StringFileInfo\\";
    query += table;
    query += '\\';
    query += key;
    const auto value = verQueryValue(block, query);
    return value ? versionValueText(*value) : std::string();
}

FileVersionNumbers splitFileVersion(std::string_view s) {
    FileVersionNumbers numbers;
    numbers.Major = numberOrDefault(takeLeadingPart(s), 0);
    numbers.Minor = numberOrDefault(takeLeadingPart(s), 0);
    const std::size_t dot = s.find('.');
    if (dot != std::string_view::npos) {
        numbers.Release = numberOrDefault(s.substr(0, dot), 0);
        s.remove_prefix(dot + 1);
    }
    numbers.Build = numberOrDefault(trimControlAndBlanks(s), 0);
    return numbers;
}

bool readFileVersion(std::string_view path, std::int32_t& major, std::int32_t& minor,
                     std::int32_t& release, std::int32_t& build, std::string& buildFlags) {
    major = minor = release = build = 0;
    buildFlags.clear();
    if (!fileExists(path)) {
        return false;
    }
    const FileVersionNumbers numbers = splitFileVersion(readVersionString(path, "FileVersion"));
    major = numbers.Major;
    minor = numbers.Minor;
    release = numbers.Release;
    build = numbers.Build;

    bool ok = false;
    const std::vector<std::uint8_t> block = readBlock(path, ok);
    if (!ok) {
        return false;
    }
    // A root without a whole, signed record has no fixed file information to take flags from.
    const auto root = verQueryValue(block, "\\");
    const auto fixed = root ? parseFixedFileInfo(root->bytes) : std::nullopt;
    if (!fixed) {
        return false;
    }
    const std::uint32_t flags = fixed->fileFlags;
    if (flags & 0x02) {
        buildFlags = "Pre-Release";
    } else if (flags & 0x01) {
        buildFlags = "DEBUG";
    } else if (flags & 0x08) {
        buildFlags = "Private Build";
    } else if (flags & 0x20) {
        buildFlags = "Special Build";
    }
    return true;
}

std::string ownFileVersion() {
    return readVersionString(executablePath(), "FileVersion");
}

}  // namespace pelliwick
