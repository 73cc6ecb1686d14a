// Names in the file system, with Windows' habit of comparing them without regard to case carried
// over. Every existing component of a path is resolved case-insensitively (ASCII): the exact
// spelling wins, otherwise the first directory entry, in byte order, equal to it ignoring case.
// Components that do not exist stay as spelled. Only entryExists and isSymbolicLink take a name as
// it is spelled.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pelliwick {

// The path with each existing component replaced by its spelling on disk. Doubled delimiters
// count as one. Never fails; a component that cannot be found ends the resolution there.
std::string resolvePath(std::string_view path);

// True when anything at all stands under the name, taken as spelled and not followed: a file, a
// folder, a device, a link (a dangling one too).
bool entryExists(const std::string& path);
// True when a symbolic link stands under the name, taken as spelled and not followed.
bool isSymbolicLink(const std::string& path);

// Whether two paths name the same folder (the same device and inode, links followed); false when
// either is missing or not a folder.
bool sameFolder(const std::string& a, const std::string& b);

// True when a file, not a folder, exists at the path. A symbolic link whose target is missing
// counts as a file: writing there would write through it.
bool fileExists(std::string_view path);
// True when a folder exists at the path.
bool folderExists(std::string_view path);

// Creates the folder and every missing folder above it. False, with errno set, when it cannot
// (ENOENT for an empty path); folders already made stay.
bool forceDirectories(std::string_view path);

// Names of the entries of a folder (folders included, "." and ".." never) whose names match the
// "*"/"?" pattern ignoring case, sorted by the names folded to lower case (byte order), then by
// the names themselves. A missing or unreadable
// folder gives none; the folder is resolved like every other path. Never fails.
std::vector<std::string> listMatching(std::string_view folder, std::string_view pattern);
// "*" stands for any run of characters (the empty one too), "?" for exactly one; ASCII letters
// match ignoring case.
bool matchesPattern(std::string_view name, std::string_view pattern);

}  // namespace pelliwick
