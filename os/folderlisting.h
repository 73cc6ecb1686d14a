// Walking a folder's entries: the one way the program reads a folder. Each name but "." and ".."
// is given with its type and inode as the listing tells them, in the order the file system keeps
// them, nothing followed into and nothing opened. A limit bounds how many names are given, so that
// a folder of millions (a network share mounted where tens are expected) costs only the limit's
// worth of reading. Nothing is allocated for a name: the visitor sees it only during its call.
// Errors: false, with errno set, when the folder cannot be opened or a read fails midway; the
// names given by then were given.
#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

namespace pelliwick {

// What the listing says stands under a name.
enum class EntryType : unsigned char {
    Unknown,  // the file system does not say: look at the name itself
    File,
    Folder,
    Link,
    Other,  // a device, a pipe or a socket
};

struct FolderEntry {
    std::string_view name;
    EntryType type = EntryType::Unknown;
    unsigned long long inode = 0;
};

using EntryVisitor = std::function<void(const FolderEntry&)>;

inline constexpr std::size_t kEveryEntry = std::numeric_limits<std::size_t>::max();

// Visits the entries of the folder at `path` (taken as spelled, links followed; empty for the
// current folder), at most `limit` of them.
bool forEachEntry(const std::string& path, const EntryVisitor& visit,
                  std::size_t limit = kEveryEntry);
// The same for the folder open in `folder`, from its first entry, read through a descriptor of its
// own: `folder` stays open and where it was.
bool forEachEntry(int folder, const EntryVisitor& visit, std::size_t limit = kEveryEntry);

}  // namespace pelliwick
