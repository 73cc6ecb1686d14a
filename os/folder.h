// Folder: a folder opened once, for the whole of a run. Every name in it is looked up, created,
// renamed and removed relative to this very folder (the *at system calls), so a link or another
// folder swapped in under its path meanwhile redirects nothing. A path that is a link when the
// folder is opened is followed, that once.
//
// Names are found ignoring ASCII case, as Windows finds them (the exact spelling wins, else the
// first in byte order), through an index of the folder's names that is read once and then kept
// true: before each lookup the folder's modification and change times are compared with those the
// index last saw, and the folder is read again only when something else changed it. This
// program's own changes are made through add() and remove(), which look at the times right before
// the change as well as right after it, so a change another program made meanwhile is never taken
// for ours. A lookup in a folder of 50,000 names costs what it costs in an empty one. A name that
// another program takes in another letter case in the instant between those two looks, or within
// the same tick of a file system clock that gives no finer times, may be missed; the claims of
// convert/naming.h survive that, since they never replace a name, whatever the index says.
//
// The index is used from one thread at a time; fd(), path() and identity() from any.
#pragma once

#include <functional>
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

    // A change of this program's own that gives the folder the entry `name`, or takes it away:
    // `change` makes it and returns false, errno set, when it made none; so does add() or remove()
    // then. The index keeps the change, and the folder's times after it as its own, without
    // reading the folder again, only when the times right before it are those the index last saw;
    // else the folder is read again at the next lookup.
    bool add(const std::string& name, const std::function<bool()>& change);
    bool remove(const std::string& name, const std::function<bool()>& change);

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
    // Reads the folder again if something other than this program changed it since the index last
    // looked.
    void refresh();
    bool ownChange(const std::string& name, bool added, const std::function<bool()>& change);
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
