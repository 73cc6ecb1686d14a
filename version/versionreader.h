// Reading a file's version: the "FileVersion" text of its first translation split into four
// numbers, and a short text for the build flags of its fixed file information. Used by the About
// dialog on the program's own executable and by the command line's --version.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pelliwick {

// The text value of `key` in the string table of the file's first translation. "0.0.0.0" when
// the file carries no version information (also when it cannot be opened); empty when the
// information is there but cannot be read, has no translation pair, or lacks the key. Never
// throws.
std::string readVersionString(std::string_view path, std::string_view key);

// The four numbers of a "FileVersion" text, each by the number-or-default rule with default 0.
struct FileVersionNumbers {
    std::int32_t major = 0;
    std::int32_t minor = 0;
    std::int32_t release = 0;
    std::int32_t build = 0;
    bool operator==(const FileVersionNumbers&) const = default;
};

// What readFileVersion found of a file's version.
struct FileVersion {
    FileVersionNumbers numbers;  // from the "FileVersion" text
    // From the fixed file information's flags: "Pre-Release", "DEBUG", "Private Build",
    // "Special Build" or empty, the first of those bits set in that order; the flags mask is not
    // applied.
    std::string buildFlags;
    // False for a path that is not an existing file (zeros and no flags), and when the fixed file
    // information cannot be read or found (the numbers already read are kept).
    bool whole = false;
};

// The file's version, as far as it can be read. Never throws.
FileVersion readFileVersion(std::string_view path);

FileVersionNumbers splitFileVersion(std::string_view text);

// The running program's own "FileVersion" text ("0.0.0.0" when it carries none).
std::string ownFileVersion();

}  // namespace pelliwick
