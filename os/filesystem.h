// The file layer: what the program needs of the file system, with Windows' habit of comparing
// names without regard to case carried over. Every existing component of a path is resolved
// case-insensitively (ASCII): the exact spelling wins, otherwise the first directory entry, in byte
// order, equal to it ignoring case. Components that do not exist stay as spelled.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/uniquefd.h"

namespace pelliwick {

// The path with each existing component replaced by its spelling on disk. Doubled delimiters
// count as one. Never fails; a component that cannot be found ends the resolution there.
std::string resolvePath(std::string_view path);

// True when a file, not a folder, exists at the path. A symbolic link whose target is missing
// counts as a file: writing there would write through it.
bool fileExists(std::string_view path);
// True when a folder exists at the path.
bool folderExists(std::string_view path);

// Creates the folder and every missing folder above it. An empty path raises EInOutError
// "Unable to create directory"; any other failure only makes the result false. Folders already
// made stay.
bool forceDirectories(std::string_view path);

// Names of the entries of a folder (folders included, "." and ".." never) whose names match the
// "*"/"?" pattern ignoring case, in the order the listing gives them. A missing or unreadable
// folder gives none; the folder is resolved like every other path. Never fails.
std::vector<std::string> listMatching(std::string_view folder, std::string_view pattern);
// "*" stands for any run of characters (the empty one too), "?" for exactly one; ASCII letters
// match ignoring case.
bool matchesPattern(std::string_view name, std::string_view pattern);

// An existing regular file opened for reading, and its size at the time.
struct RegularFile {
    UniqueFd fd;
    std::uint64_t size = 0;
};

// Opens the file at `path` (links followed, the name taken as spelled) for reading, never waiting
// and never reading anything but a regular file: a FIFO, a device, a socket or a folder under the
// name is not opened at all, or, should one be swapped in between the look and the open, is opened
// without blocking and let go unread. Nothing, with errno set, when no regular file can be had:
// ENOENT when nothing is there, EINVAL when something other than a regular file is.
std::optional<RegularFile> openRegularFileForReading(const std::string& path);

// Moves a file or folder, never replacing an existing entry, also across file systems for a
// regular file (copy into a new file, keep the modification time, flush, then remove the source;
// a failed copy leaves the source and removes its partial copy). Reports failure only by its
// result; errno then tells why.
bool moveFile(std::string_view from, std::string_view to);

// Removes anything but a folder. Reports failure only by its result; errno then tells why.
bool deleteFile(std::string_view path);

// True when some process (this one included) holds the regular file open in `fd` open for
// writing, as a game does while it saves a screenshot: the sharing rules of Windows keep such a
// file from readers and movers. Told by a read lease, which the kernel refuses exactly then; where
// leases are not to be had (not the file's owner, a file system without them) the answer is false.
// `fd` must be open for reading only.
bool heldOpenForWriting(int fd);

// Makes a file's content and its folder's entry for it reach the disk. False when either flush
// failed; a file system that cannot flush at all (no support for it) counts as flushed. Anything
// but a regular file (a pipe, a device, a link) is never opened: only its folder is flushed.
bool flushFileAndFolder(std::string_view path);

}  // namespace pelliwick
