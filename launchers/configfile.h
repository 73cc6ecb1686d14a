// The small configuration files game launchers keep, read only for the few keys that lead to a
// game: bounded, never executed, and anything unreadable, huge or malformed reads as nothing.
// The line-based ones (shell scripts, desktop entries) are read here; YAML, KeyValues and JSON
// have units of their own.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/textlines.h"

namespace pelliwick {

// Launchers write these files by the kilobyte; a larger one is not theirs.
inline constexpr std::size_t kConfigFileMaxSize = 1024 * 1024;
// Nesting deeper than this is taken as malformed, so that a hostile file cannot exhaust the stack.
inline constexpr std::size_t kConfigMaxDepth = 64;

// The whole content of a regular file of at most `maxSize` bytes; nothing for anything else (a
// missing or unreadable file, a folder, a FIFO or device, a link that loops, a larger file). Never
// blocks on a FIFO and never fails.
std::optional<std::string> readConfigFile(const std::string& path,
                                          std::size_t maxSize = kConfigFileMaxSize);

// The value a shell script gives `name` in a line "export NAME=value" (the value quoted with " or
// ', or bare), the first such line winning. The script is read as text, never run, so a value that
// needs the shell to expand it ($, `, or a \ inside double quotes or a bare value) counts as none.
std::optional<std::string> shellExportedValue(std::string_view script, std::string_view name);

// The value of `key` in the [Desktop Entry] group of a desktop entry file, as written.
std::optional<std::string> desktopEntryValue(std::string_view text, std::string_view key);

// `text` without the spaces and tabs around it.
std::string_view trimmedBlanks(std::string_view text);

}  // namespace pelliwick
