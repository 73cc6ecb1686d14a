// Folder: a folder opened once, for the whole of a run. Every name in it is looked up, created,
// renamed and removed relative to this very folder (the *at system calls), so a link or another
// folder swapped in under its path meanwhile redirects nothing. A path that is a link when the
// folder is opened is followed, that once.
//
// Names are found ignoring ASCII case, as Windows finds them (the exact spelling wins, else the
// first in byte order), through an index of the folder's names that is read once and then kept
// true: before each lookup the folder's modification and change times are compared with those the
// index last saw after this program's own changes, and the folder is read again only when
// something else changed it. A lookup in a folder of 50,000 names costs what it costs in an empty
// one. Two changes within one tick of the file system's clock can look like one, so a name that
// another program takes in another letter case at the very moment of our own change may be
// missed; the claims of convert/naming.h survive that, since they never replace a name, whatever
// the index says.
//
// The index is used from one thread at a time; fd(), path() and identity() from any.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/fileidentity.h"
#include "os/nameindex.h"
#include "os/uniquefd.h"

namespace pelliwick {

class Folder {
public:
    Folder() = default;
    // Opens the folder at `path`, its existing components found ignoring case and links followed.
    // Check with valid(); errno says why not.
    explicit Folder(const std::string& path);
    // Opens the folder called `name` (found ignoring case, a link followed) inside `parent`.
    Folder(Folder& parent, std::string_view name);

    bool valid() const { return static_cast<bool>(m_fd); }
    int fd() const { return m_fd.get(); }
    // The folder's path as it stood on disk when it was opened, ending in "/"; for messages and
    // for the few steps that must name it by path.
    const std::string& path() const { return m_path; }
    // The folder's own device and inode.
    const FileIdentity& identity() const { return m_identity; }
    bool sameFolderAs(const Folder& other) const {
        return valid() && other.valid() && m_identity.sameFile(other.m_identity);
    }

    // The spelling on disk of `name`, found ignoring case; nothing when no entry bears it.
    std::optional<std::string> find(std::string_view name);
    // True when a file, not a folder, stands under `name` in any letter case: writing there would
    // write over it or through it. A link counts unless it leads to a folder; a dangling one
    // counts.
    bool isTaken(std::string_view name);
    // The names matching the "*"/"?" pattern ignoring case (folders too), sorted by the names
    // folded to lower case, byte by byte, then by the names themselves.
    std::vector<std::string> list(std::string_view pattern);
    // Reads the folder again if something other than this program changed it since the index last
    // looked. Call it right before a change of this program's own that no lookup just preceded.
    void refresh();

    // Changes this program made itself, right after a lookup or refresh: kept in the index, and
    // the folder's new times taken as the index's own, without reading the folder again.
    void noteAdded(const std::string& name);
    void noteRemoved(const std::string& name);

    // Changes a watch on the folder saw (inotify), given in the order they came: kept in the
    // index without reading the folder again. Then caughtUp() takes the folder's times now as the
    // index's own; a change made since comes with the watch's next events.
    void seen(const std::string& name, bool added);
    void caughtUp();

    // Read the folder again before the next lookup, whatever its times say.
    void forget() { m_indexed = false; }

private:
    struct Stamp {
        long long modifiedSeconds = 0;
        long long modifiedNanoseconds = 0;
        long long changedSeconds = 0;
        long long changedNanoseconds = 0;
        bool operator==(const Stamp&) const = default;
    };

    // Keeps the folder opened as `fd`, known as `path`, when its identity can be had; else the
    // folder stays invalid.
    void adopt(UniqueFd fd, std::string path);
    std::optional<Stamp> stampNow() const;
    void read();
    void takeStamp();
    bool isFolderEntry(std::string_view name, EntryType type) const;

    UniqueFd m_fd;
    std::string m_path;
    FileIdentity m_identity;
    bool m_indexed = false;
    Stamp m_stamp;
    NameIndex m_index;
};

// The names in the folder open in `folder` that lead to the inode `inode` (hard links give more
// than one), read from the folder itself; none when it cannot be read.
std::vector<std::string> namesOfInode(int folder, unsigned long long inode);

// True when anything stands under `name` in the folder open in `folder`, a dangling link too.
bool entryExistsAt(int folder, const std::string& name);

}  // namespace pelliwick
