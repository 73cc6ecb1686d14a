// Operations on files that Windows made safe and Linux leaves to the program: opening only what is
// a regular file, never waiting on it; telling a file that is still being written; making a change
// reach the disk. Paths are taken as spelled on disk. (What changes a folder's entries, a move
// that never replaces among them, is os/folder.h's.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "os/uniquefd.h"

namespace pelliwick {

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

// The whole content of the regular file at `path` (opened as openRegularFileForReading opens it),
// when it holds at most `maxSize` bytes, also should it grow while being read. Nothing, with errno
// set, otherwise: ENOENT when nothing is there, EINVAL when something other than a regular file
// is, EFBIG when it is larger. Memory stays bounded by the file and the limit.
std::optional<std::string> readRegularFile(const std::string& path, std::size_t maxSize);

// True when some process (this one included) holds the regular file open in `fd` open for
// writing, as a game does while it saves a screenshot: the sharing rules of Windows keep such a
// file from readers and movers. Told by a read lease, which the kernel refuses exactly then; where
// leases are not to be had (not the file's owner, a file system without them) the answer is false.
// `fd` must be open for reading only.
bool heldOpenForWriting(int fd);
// True when anything but `fd` itself holds the regular file open, for reading or writing: told by
// a write lease, which the kernel refuses exactly then, with the same limits.
bool heldOpenByAnother(int fd);

// Gives the file open in `fd` `modified` as its last-write time, to the nanosecond as far as its
// file system keeps it, and the time now as its last-access time (both are set: some FUSE file
// systems, exFAT's and bindfs, take a last-access time left as it is for the whole call and keep
// the last-write time of the write too), then reads it back. False, errno set, when it could not
// be given; `kept` says whether it held (within the two-second steps of FAT and exFAT).
bool setModificationTime(int fd, const struct timespec& modified, bool& kept);

// Writes all `size` bytes, going on after interruptions and short writes. False, with errno set,
// on the first failure.
bool writeAll(int fd, const void* data, std::size_t size);
// Reads exactly `size` bytes at `offset` (the file's own offset untouched, shared or not), going on
// after interruptions and short reads. False, with errno set, on the first failure, and with EIO
// when the file ends before them.
bool readAllAt(int fd, void* data, std::size_t size, std::uint64_t offset);

// Makes what was written through `fd` reach the disk. A file system that cannot flush at all (no
// support for it) counts as flushed.
bool flushToDisk(int fd);

// The folder's own entries (a new or removed name) reach the disk. A file system that cannot flush
// counts as flushed.
bool flushFolder(const std::string& folder);

}  // namespace pelliwick
