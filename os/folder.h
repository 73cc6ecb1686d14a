// Folder: a folder opened once, for the whole of a run, and the only door to its entries. Every
// name in it is looked up, created, renamed and removed relative to this very folder (the *at
// system calls), so a link or another folder swapped in under its path meanwhile redirects
// nothing. A path that is a link when the folder is opened is followed, that once.
//
// Names are found ignoring ASCII case, as Windows finds them (the exact spelling wins, else the
// first in byte order), through an index of the folder's names that is read once and then kept
// true: before each lookup the folder's modification and change times are compared with those the
// index last saw, and the folder is read again only when something else changed it. Each change
// below is made by the folder itself, which looks at the times right before the change as well as
// right after it, so a change another program made meanwhile is never taken for ours. A lookup in
// a folder of 50,000 names costs what it costs in an empty one, and trying the numbered names of a
// taken one costs no system call per name. A name that another program takes in another letter
// case in the instant between those two looks, or within the same tick of a file system clock that
// gives no finer times, may be missed; the claims below survive that, since they never replace a
// name, whatever the index says.
//
// What the folder's file system can do (unnamed files, a rename that refuses to replace, hard
// links) is found out once, by the first change that needs it, and each change chooses its way
// from that alone; where the file system cannot keep a last-write time it is told once.
//
// Errors: a change that fails returns false or nothing with errno set to the system's reason;
// EEXIST is never the last word of a claim, which goes on with the next free name.
//
// Every member may be called from any thread.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/fileidentity.h"
#include "os/nameindex.h"
#include "os/uniquefd.h"

namespace pelliwick {

class PendingFile;

// What a folder's file system can do; each fallback of a change follows from one of these.
struct FolderCapabilities {
    bool unnamedFiles = true;     // O_TMPFILE: a new file has no name until it is whole
    bool noReplaceRename = true;  // renameat2(RENAME_NOREPLACE)
    bool hardLinks = true;
    bool keepsTimes = true;  // a last-write time given to a file is the one it then has
    bool operator==(const FolderCapabilities&) const = default;
};

// There for tests alone: from the call on, every folder of this process acts as if its file system
// lacked what `allowed` says it lacks (ntfs-3g and bindfs have neither unnamed files nor a rename
// that refuses to replace; exFAT through FUSE has no hard links either), so that every fallback
// runs on any file system. The program itself never calls it.
void withholdFolderCapabilities(const FolderCapabilities& allowed);

// How removeIfUnchanged ended.
enum class Removal {
    Removed,   // the file that was read is gone
    Changed,   // another file stood under the name; it stays, under `keptAs`
    Vanished,  // nothing stood under the name any more
    Failed,    // it could not be taken away or deleted (errorNumber says why); it stays
};
struct RemovalResult {
    Removal how = Removal::Failed;
    std::string keptAs;  // Changed: the name the other file bears now
    int errorNumber = 0;
};
enum class RemovalStep {
    BeforeTakingAway,  // found unchanged, about to be taken away
    TakenAway,         // standing under the private name, not yet compared
};

// Where a file system without hard links and without a rename that refuses to replace (exFAT
// through FUSE) names a pending file: it makes a new file under the name, which only an exclusive
// create can claim there, and copies the pending file into it. The caller is told the name before
// it is tried and the new file's inode once it stands, so that a kill during the copy leaves a file
// that the journal of the caller knows for its own.
struct CopyStep {
    std::string name;
    unsigned long long inode = 0;  // 0: about to be made
};
using CopyWatch = std::function<void(const CopyStep&)>;

class Folder {
public:
    // What a change did to the folder's entries, as it made it, for the index.
    struct Effect {
        std::string name;
        bool added = false;
        EntryType type = EntryType::Unknown;
    };
    using Effects = std::vector<Effect>;

    // A new file made in this folder that a claim gives its name (os/pendingfile.h).
    class NewFile {
    public:
        virtual ~NewFile() = default;
        // Gives it `name` unless anything stands there: false with errno EEXIST then, and with
        // another errno for what else stops it. What it did to the folder's entries (the name
        // made, a hidden one let go) goes into `effects`.
        virtual bool takeName(const std::string& name, const CopyWatch& watch,
                              Effects& effects) = 0;
    };

    Folder() = default;
    // Opens the folder at `path`, its existing components found ignoring case and links followed.
    // Check with valid(); errno says why not.
    explicit Folder(const std::string& path);
    // Opens the folder called `name` (found ignoring case, a link followed) inside `parent`.
    Folder(Folder& parent, std::string_view name);
    Folder(Folder&&) noexcept;
    Folder& operator=(Folder&&) noexcept;
    ~Folder();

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
    FolderCapabilities capabilities() const;
    // True once a last-write time given to a new file here did not hold (the file system keeps
    // another, or none); the first such file makes it so.
    bool losesTimes() const { return lacking(kLosesTimes); }
    // True the first time it is asked after the folder was found to lose times; false ever after,
    // so that it is said once.
    bool firstToldLosesTimes() const;
    // Whether `now` is the file `was` (as it was then): the same device, inode, size and last
    // write. Where the file system gives no lasting inode numbers (exfat-fuse numbers its files
    // anew once the kernel lets them go, and its listing tells none), the same device, size and
    // last write, to the nanosecond. Such a folder is known once it has been listed.
    bool matches(const FileIdentity& now, const FileIdentity& was);
    // Whether the inode numbers its file system gives last as long as the files do; the folder is
    // listed first if it was not yet.
    bool inodesLast();

    // --- Looking ---------------------------------------------------------------------------------
    // The spelling on disk of `name`, found ignoring case; nothing when no entry bears it.
    std::optional<std::string> find(std::string_view name);
    // True when a file, not a folder, stands under `name` in any letter case: writing there would
    // write over it or through it. A link counts unless it leads to a folder; a dangling one
    // counts.
    bool isTaken(std::string_view name);
    // `name` when nothing is taken under it, else its first free numbered variant ("_1", "_2"...).
    std::string firstFreeName(const std::string& name);
    // The names matching the "*"/"?" pattern ignoring case (folders too), sorted by the names
    // folded to lower case, byte by byte, then by the names themselves.
    std::vector<std::string> list(std::string_view pattern);
    // The names that lead to the inode `inode` (hard links give more than one), read from the
    // folder itself; none when it cannot be read. (Meaningful only where inodesLast().)
    std::vector<std::string> namesOf(unsigned long long inode) const;
    // What stands under `name` as it spells it, links followed or not; nothing, errno set, when
    // nothing can be looked at there.
    std::optional<struct stat> status(const std::string& name, bool followLinks) const;
    std::optional<FileIdentity> identityAt(const std::string& name, bool followLinks) const;
    // True when anything stands under `name`, a dangling link too.
    bool has(const std::string& name) const;
    // Opens `name` for reading, never waiting on it (O_NONBLOCK); a link is followed only when
    // asked. Invalid, errno set, when it cannot be.
    UniqueFd openForReading(const std::string& name, bool followLinks) const;

    // --- Changing --------------------------------------------------------------------------------
    // Gives the pending file made in this folder the first free name of `name` and its numbered
    // variants, never replacing anything that stands under one, a dangling link included. The
    // name it got, or nothing (errno set). `watch` is told of the steps of a copy (see CopyStep).
    std::optional<std::string> claimFreeName(const std::string& name, NewFile& file,
                                             const CopyWatch& watch = {});
    // Gives the entry `entry` of `from` the first free name of `name` here, in one rename that
    // never replaces. Nothing with errno set: EXDEV across file systems, ENOTSUP where the file
    // system has no such rename (the caller then links or copies), another for what stops it.
    std::optional<std::string> moveHere(Folder& from, const std::string& entry,
                                        const std::string& name);
    // The same with a hard link, which never replaces either; ENOTSUP where there are none.
    std::optional<std::string> linkHere(Folder& from, const std::string& entry,
                                        const std::string& name);
    // Removes `name` if it is still the file that was read (`read`: links followed, so a link
    // named like a screenshot goes and the picture it leads to stays). It is first taken away under
    // `privateName` (one of this program's own that nothing bears yet) in one step that never
    // replaces anything, compared there with what was read, and deleted only then; another file
    // (saved anew under the name meanwhile) is put back, under its own name or the next free
    // numbered one, and stays. `step`, if given, is told of each step as it is reached.
    RemovalResult removeIfUnchanged(const std::string& name, const FileIdentity& read,
                                    const std::string& privateName,
                                    const std::function<void(RemovalStep)>& step = {});
    // Gives what stands under `privateName` back the first free name of `name`, never replacing
    // anything. The name it bears now; nothing (errno set) when it stays under its private name.
    std::optional<std::string> putBack(const std::string& privateName, const std::string& name);
    // Removes `name` if it still leads to the file `file` (its device and inode), not following a
    // link. False, errno set, when it did not (ESTALE: another file stands there).
    bool removeIfSame(const std::string& name, const FileIdentity& file);
    // The folder called `name` here (found ignoring case), opened never through a link, and made
    // first when nothing bears the name and `make` says so. A folder made is flushed into this one
    // at once: a result named in it must outlast a power loss as surely as the removal of its
    // screenshot does. Invalid, errno set, when it cannot be had: ELOOP for a link under the name
    // (whatever it leads to), ENOTDIR for anything else but a folder, ENOENT for nothing there
    // when `make` is false, EINVAL for a name that is not one name; the system's reason when it
    // cannot be made.
    Folder subfolder(std::string_view name, bool make);
    // A private file of this program's own under `name` (a journal), opened for reading and
    // writing and made when missing, never through a link: invalid, errno set, when anything but
    // a regular file with that one name stands there (ELOOP for a link, EMLINK for a file with a
    // second name elsewhere, EINVAL for anything else).
    UniqueFd openPrivateFile(const std::string& name);

    // --- Keeping up with a watch -----------------------------------------------------------------
    // Changes a watch on the folder saw (inotify), given in the order they came: kept in the
    // index without reading the folder again. Then caughtUp() takes the folder's times now as the
    // index's own; a change made since comes with the watch's next events.
    void seen(const std::string& name, bool added);
    void caughtUp();
    // Read the folder again before the next lookup, whatever its times say.
    void forget();

private:
    friend class PendingFile;

    struct Stamp {
        long long modifiedSeconds = 0;
        long long modifiedNanoseconds = 0;
        long long changedSeconds = 0;
        long long changedNanoseconds = 0;
        bool operator==(const Stamp&) const = default;
    };
    // One try of a claim under a candidate name found free: true when it took the name, else
    // false with errno (EEXIST: another program has it).
    using Attempt = std::function<bool(const std::string& candidate, Effects& effects)>;

    // Keeps the folder opened as `fd`, known as `path`, when its identity can be had; else the
    // folder stays invalid.
    void adopt(UniqueFd fd, std::string path);
    std::optional<Stamp> stampNow() const;
    // The members below expect the lock held (it may be taken again).
    void read();
    void refresh();
    bool isTakenInIndex(std::string_view name);
    std::optional<std::string> findInIndex(std::string_view name);
    // Makes a change of this program's own and keeps what it did in the index, without reading
    // the folder again, only when the times right before it are those the index last saw; else
    // the folder is read again at the next lookup. Returns what `make` returned, errno kept.
    bool change(const std::function<bool(Effects&)>& make);
    // Tries `name` and then its numbered variants, each found free in the index, until one is
    // claimed; the folder is read at most once, unless another program wins a name.
    std::optional<std::string> claimFree(const std::string& name, const Attempt& attempt);
    // Makes `call` unless the file system is known to lack `capability`; a failure that
    // `saysUnsupported` teaches that it does. `unsupported` tells either (errno ENOTSUP then).
    bool unlessLacking(unsigned capability, bool (*saysUnsupported)(int),
                       const std::function<bool()>& call, bool& unsupported);
    // The calls that never replace; `unsupported` tells that the file system has no such call
    // (then learnt, and errno ENOTSUP).
    bool renameHere(int fromFolder, const std::string& from, const std::string& to,
                    bool& unsupported);
    bool linkHereRaw(int fromFolder, const std::string& from, const std::string& to,
                     bool& unsupported);
    // Where the file system has no rename that refuses to replace: `to` is held first by a file
    // of our own, made only where nothing stands, and the rename replaces that alone, looked at
    // right before it.
    bool renameOverOwnPlaceholder(const std::string& from, const std::string& to, Effects& effects);
    bool takeAwayRaw(const std::string& name, const std::string& privateName, Effects& effects);
    bool removeIfSameRaw(const std::string& name, const FileIdentity& file);
    void takeStamp();
    bool isFolderEntry(std::string_view name, EntryType type) const;
    // Learns that the file system lacks a capability (a change was refused for it): kLacks*.
    void lacks(unsigned capability) const;
    bool lacking(unsigned capability) const;
    static constexpr unsigned kLacksUnnamedFiles = 1;
    static constexpr unsigned kLacksNoReplaceRename = 2;
    static constexpr unsigned kLacksHardLinks = 4;
    static constexpr unsigned kLosesTimes = 8;
    static constexpr unsigned kLosesTimesTold = 16;
    static constexpr unsigned kLacksLastingInodes = 32;

    UniqueFd m_fd;
    std::string m_path;
    FileIdentity m_identity;
    std::unique_ptr<std::recursive_mutex> m_lock = std::make_unique<std::recursive_mutex>();
    bool m_indexed = false;
    Stamp m_stamp;
    NameIndex m_index;
    // Learnt as changes are refused, never given back.
    mutable std::unique_ptr<std::atomic<unsigned>> m_lacking =
        std::make_unique<std::atomic<unsigned>>(0);
};

// The name `name` numbered: its base name, "_", n and its extension ("Shot0001_2.jpg").
std::string numberedName(const std::string& name, std::uint64_t n);

}  // namespace pelliwick
