/*
 * Works on one folder through an open descriptor, with an index of its names that is looked up
 * ignoring case. The index bears the folder's modification and change times as a stamp and is read
 * again when they differ. To claim a name, a free candidate is picked from the index and then
 * taken by a call expected to fail with EEXIST if another program was quicker. Changes run inside
 * change(), which applies their reported effects to the index instead of reading the folder again.
 * Operations nest and lock again, so the lock must be recursive. Calls the file system turns out
 * not to have are remembered and skipped.
 */
#include "os/folder.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "base/asciicase.h"
#include "base/pathterms.h"
#include "os/fileops.h"
#include "os/filesystem.h"
#include "os/folderlisting.h"

namespace pelliwick {

namespace {

// The kLacks* bits a test withholds from every folder.
std::atomic<unsigned> withheld{0};

std::string withDelimiter(std::string path) {
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    return path;
}

// The errors of a call that the file system does not have (a flag it does not know, a kind of
// entry it cannot make).
bool renameFlagUnsupported(int err) {
    return err == EINVAL || err == ENOSYS || err == ENOTSUP;
}
// linkat gives EPERM on a file system without hard links.
bool linksUnsupported(int err) {
    return err == EPERM || err == EOPNOTSUPP || err == ENOSYS;
}

// What a listing gives for an entry whose inode it does not tell (exfat-fuse: every entry).
bool isUntoldInode(unsigned long long inode) {
    return inode == 0 || inode == 0xFFFFFFFFULL;
}

// One more name tried after another program took the one found free, up to this many.
constexpr int kLostRaces = 100;

}  // namespace

// The mask replaces the former one whole, so allowing everything lifts the restriction again.
void withholdFolderCapabilities(const FolderCapabilities& allowed) {
    unsigned mask = 0;
    // These numbers must stay equal to the capability bits that lacking() is asked about, since
    // both are compared in one mask.
    mask |= allowed.unnamedFiles ? 0 : 1U;
    mask |= allowed.noReplaceRename ? 0 : 2U;
    mask |= allowed.hardLinks ? 0 : 4U;
    mask |= allowed.keepsTimes ? 0 : 8U;
    withheld.store(mask);
}

// Callers pass the name first asked for, not the last candidate, so that the numbers do not pile
// up as "_1_2".
std::string numberedName(const std::string& name, std::uint64_t n) {
    return baseName(name) + "_" + std::to_string(n) + extension(name);
}

Folder::Folder(const std::string& path) {
    const std::string onDisk = resolvePath(path);
    // When the open fails, adopt() takes nothing over and the object stays without a folder.
    // O_DIRECTORY refuses whatever is not a folder.
    adopt(UniqueFd(::open(onDisk.empty() ? "." : onDisk.c_str(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK)),
          withDelimiter(onDisk));
}

// Opens a folder inside another by its spelling on disk. Unlike subfolder(), this follows a link
// standing under the name.
Folder::Folder(Folder& parent, std::string_view name) {
    if (!parent.valid()) {
        errno = ENOENT;
        return;
    }
    const std::optional<std::string> spelled = parent.find(name);
    if (!spelled) {
        errno = ENOENT;
        return;
    }
    adopt(UniqueFd(::openat(parent.fd(), spelled->c_str(),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK)),
          parent.path() + *spelled + "/");
}

// The assignment writes through m_lacking, so the member initialisers must already have made that
// object when it runs.
Folder::Folder(Folder&& other) noexcept {
    *this = std::move(other);
}

Folder& Folder::operator=(Folder&& other) noexcept {
    if (this != &other) {
        m_fd = std::move(other.m_fd);
        m_path = std::move(other.m_path);
        m_identity = other.m_identity;
        m_indexed = other.m_indexed;
        m_stamp = other.m_stamp;
        m_index = std::move(other.m_index);
        // The bits are copied and the lock is not handed over at all, so each object keeps its own
        // of both. The source's index has been moved from, and is marked unread for that reason.
        m_lacking->store(other.m_lacking->load());
        other.m_indexed = false;
        other.m_lacking->store(0);
    }
    return *this;
}

Folder::~Folder() = default;

// Descriptor, identity and path are set together or not at all: when the identity cannot be had,
// the members stay as they were.
void Folder::adopt(UniqueFd fd, std::string path) {
    const auto identity = fd ? identityOf(fd.get()) : std::nullopt;
    if (!identity) {
        return;
    }
    m_fd = std::move(fd);
    m_identity = *identity;
    m_path = std::move(path);
}

// What a test withholds counts like what was learned, but is not stored in the folder's own bits.
bool Folder::lacking(unsigned capability) const {
    return ((m_lacking->load() | withheld.load()) & capability) != 0;
}

// Bits are only added here, atomically, so that const methods can record what they learn without
// taking the lock.
void Folder::lacks(unsigned capability) const {
    m_lacking->fetch_or(capability);
}

// Whether inodes can be relied on is learned while the entries are read, so the folder is read at
// least once before the bit is believed.
bool Folder::inodesLast() {
    const std::lock_guard lock(*m_lock);
    if (!m_indexed) {
        refresh();
    }
    return !lacking(kLacksLastingInodes);
}

// Where inode numbers do not last, the same file may come back under another one. Device, size and
// last write then have to do: a file whose inode went from 7 to 9 with these unchanged still
// matches.
bool Folder::matches(const FileIdentity& now, const FileIdentity& was) {
    if (inodesLast()) {
        return now == was;
    }
    return now.device == was.device && now.size == was.size &&
           now.modifiedSeconds == was.modifiedSeconds &&
           now.modifiedNanoseconds == was.modifiedNanoseconds;
}

// fetch_or gives the bits as they were before, so of several callers at once just one finds the
// "told" bit clear and gets true.
bool Folder::firstToldLosesTimes() const {
    return losesTimes() && (m_lacking->fetch_or(kLosesTimesTold) & kLosesTimesTold) == 0;
}

FolderCapabilities Folder::capabilities() const {
    return {!lacking(kLacksUnnamedFiles), !lacking(kLacksNoReplaceRename),
            !lacking(kLacksHardLinks), !lacking(kLosesTimes)};
}

// The change time is taken along with the modification time, because the latter can be set back by
// hand and the former cannot.
std::optional<Folder::Stamp> Folder::stampNow() const {
    struct stat status {};
    if (::fstat(m_fd.get(), &status) != 0) {
        return std::nullopt;
    }
    return Stamp{status.st_mtim.tv_sec, status.st_mtim.tv_nsec, status.st_ctim.tv_sec,
                 status.st_ctim.tv_nsec};
}

void Folder::takeStamp() {
    const std::optional<Stamp> now = stampNow();
    if (now) {
        m_stamp = *now;
    } else {
        // Without a stamp nothing would show that the index has gone stale, so the next lookup has
        // to read again.
        m_indexed = false;
    }
}

void Folder::read() {
    m_index.clear();
    m_indexed = false;
    if (!valid()) {
        return;
    }
    // Taken before the names: a change made while they are read shows at the next lookup.
    const std::optional<Stamp> before = stampNow();
    if (!before) {
        return;
    }
    // `whole` stays false when the listing breaks off, and `untold` turns true with the first
    // entry whose inode is not told; one such entry is enough to distrust them all.
    bool whole = false;
    bool untold = false;
    m_index.assign([&](const auto& append) {
        whole = forEachEntry(m_fd.get(), [&](const FolderEntry& entry) {
            untold = untold || isUntoldInode(entry.inode);
            append(entry.name, entry.type);
        });
    });
    if (untold) {
        lacks(kLacksLastingInodes);
    }
    m_stamp = *before;
    // A partial listing still answers the lookup that asked for it, but is not kept: the next one
    // reads the folder again.
    m_indexed = whole;
}

void Folder::refresh() {
    // A stamp that cannot be taken is an empty optional, which differs from any stamp, so that
    // failure leads to a new reading too.
    if (!m_indexed || stampNow() != m_stamp) {
        read();
    }
}

// The exact spelling wins, else the smallest in byte order: asked for "shot" with "Shot" and
// "SHOT" present, it gives "SHOT". The result is a copy, as the views point into the index and
// would not outlive a change to it.
std::optional<std::string> Folder::findInIndex(std::string_view name) {
    std::optional<std::string_view> best;
    bool exact = false;
    m_index.forEachSpelling(name, [&](std::string_view spelling, EntryType) {
        exact = exact || spelling == name;
        if (!best || spelling < *best) {
            best = spelling;
        }
    });
    if (exact) {
        return std::string(name);
    }
    return best ? std::optional<std::string>(std::string(*best)) : std::nullopt;
}

std::optional<std::string> Folder::find(std::string_view name) {
    // These two are answered without consulting the index.
    if (name == "." || name == "..") {
        return std::string(name);
    }
    const std::lock_guard lock(*m_lock);
    refresh();
    return findInIndex(name);
}

bool Folder::isFolderEntry(std::string_view name, EntryType type) const {
    if (type == EntryType::Folder) {
        return true;
    }
    if (type == EntryType::File) {
        return false;
    }
    // A link, or a file system that does not tell: look at what the name leads to.
    struct stat status {};
    return ::fstatat(m_fd.get(), std::string(name).c_str(), &status, 0) == 0 &&
           S_ISDIR(status.st_mode);
}

// Folders do not count as taking a name. A link is judged by what it leads to, and a dangling one
// counts as taken because following it fails. A candidate borne by a folder is thus tried, and
// claimFree() goes on to the next number when the call answers EEXIST.
bool Folder::isTakenInIndex(std::string_view name) {
    bool taken = false;
    m_index.forEachSpelling(name, [&](std::string_view spelling, EntryType type) {
        taken = taken || !isFolderEntry(spelling, type);
    });
    return taken;
}

bool Folder::isTaken(std::string_view name) {
    const std::lock_guard lock(*m_lock);
    refresh();
    return isTakenInIndex(name);
}

// Tells a name without reserving it: another program may take it right after. claimFree() is the
// one that also takes the name.
std::string Folder::firstFreeName(const std::string& name) {
    const std::lock_guard lock(*m_lock);
    refresh();
    std::string candidate = name;
    // The bare name is tried first, then the numbers from 1 up, each put on the original name.
    for (std::uint64_t n = 1; isTakenInIndex(candidate); ++n) {
        candidate = numberedName(name, n);
    }
    return candidate;
}

std::vector<std::string> Folder::list(std::string_view pattern) {
    const std::lock_guard lock(*m_lock);
    refresh();
    std::vector<std::pair<std::string, std::string>> found;  // folded, as spelled
    m_index.forEach([&](std::string_view name, EntryType) {
        if (matchesPattern(name, pattern)) {
            found.emplace_back(lowerAscii(name), std::string(name));
        }
    });
    // Pairs sort by the folded name and then by the spelling, so "A.png" and "a.png" stand
    // together in a fixed order. Folding once beforehand spares doing it at each comparison.
    std::sort(found.begin(), found.end());
    std::vector<std::string> names;
    names.reserve(found.size());
    for (auto& [key, name] : found) {
        names.push_back(std::move(name));
    }
    return names;
}

// Lists the folder itself, because the index is given names and types but no inodes. A file with
// several hard links here yields several names.
std::vector<std::string> Folder::namesOf(unsigned long long inode) const {
    std::vector<std::string> names;
    std::vector<std::string> untold;
    forEachEntry(m_fd.get(), [&](const FolderEntry& entry) {
        if (entry.inode == inode) {
            names.emplace_back(entry.name);
        } else if (isUntoldInode(entry.inode)) {
            // exfat-fuse lists every entry with this mark rather than its inode: look at it.
            untold.emplace_back(entry.name);
        }
    });
    if (!untold.empty()) {
        lacks(kLacksLastingInodes);
    }
    // Looked at after the listing has ended, one call for each entry whose inode was not told.
    // Links are not followed, so a link is not taken for its target.
    for (std::string& name : untold) {
        const std::optional<struct stat> found = status(name, false);
        if (found && static_cast<unsigned long long>(found->st_ino) == inode) {
            names.push_back(std::move(name));
        }
    }
    return names;
}

std::optional<struct stat> Folder::status(const std::string& name, bool followLinks) const {
    struct stat status {};
    if (::fstatat(m_fd.get(), name.c_str(), &status, followLinks ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
        return std::nullopt;
    }
    return status;
}

std::optional<FileIdentity> Folder::identityAt(const std::string& name, bool followLinks) const {
    const std::optional<struct stat> found = status(name, followLinks);
    return found ? std::optional<FileIdentity>(FileIdentity::of(*found)) : std::nullopt;
}

// A dangling link counts as present, since the name itself is looked at.
bool Folder::has(const std::string& name) const {
    return status(name, false).has_value();
}

// The kind of file is not checked here, which is left to the caller. O_NONBLOCK keeps a FIFO
// without a writer from holding up the open.
UniqueFd Folder::openForReading(const std::string& name, bool followLinks) const {
    return UniqueFd(::openat(m_fd.get(), name.c_str(),
                             O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW)));
}

// Tells the index of a change made outside change(). The stamp is left alone, so unless caughtUp()
// follows, the next lookup sees new times and reads the folder again.
void Folder::seen(const std::string& name, bool added) {
    const std::lock_guard lock(*m_lock);
    if (!m_indexed) {
        return;
    }
    if (added) {
        m_index.add(name, EntryType::Unknown);
    } else {
        m_index.remove(name);
    }
}

// Takes the folder's present times as those the index stands for. Call it once the changes have
// been passed to seen(): one left out would go unnoticed until the folder changes again.
void Folder::caughtUp() {
    const std::lock_guard lock(*m_lock);
    if (m_indexed) {
        takeStamp();
    }
}

void Folder::forget() {
    const std::lock_guard lock(*m_lock);
    m_indexed = false;
}

// Runs `make` and carries the effects it reports into the index. They count even when `make`
// fails, since a failed attempt can leave a placeholder behind. errno comes back as `make` left
// it, so callers can decide by it.
bool Folder::change(const std::function<bool(Effects&)>& make) {
    const std::lock_guard lock(*m_lock);
    // Times after the change tell only that the folder changed: whatever else changed it since the
    // last look would pass for part of ours. Times before it tell that nothing did.
    const bool fresh = m_indexed && stampNow() == m_stamp;
    Effects effects;
    const bool made = make(effects);
    const int err = errno;
    if (!fresh) {
        // Something else changed the folder before, so adding our own effects would not make the
        // index right. They are dropped and the next lookup reads everything.
        m_indexed = false;
    } else if (!effects.empty()) {
        for (const Effect& effect : effects) {
            if (effect.added) {
                m_index.add(effect.name, effect.type);
            } else {
                m_index.remove(effect.name);
            }
        }
        // Accepts the times our own change gave the folder, which spares a full reading after each
        // file.
        takeStamp();
    }
    errno = err;
    return made;
}

// Tries name, name_1, name_2 and so on, calling `attempt` for candidates the index shows as free.
// An attempt has to fail with EEXIST when the name is taken and must not replace anything. On
// failure the errno of the last attempt is left for the caller.
std::optional<std::string> Folder::claimFree(const std::string& name, const Attempt& attempt) {
    const std::lock_guard lock(*m_lock);
    refresh();
    int lost = 0;
    std::string candidate = name;
    for (std::uint64_t n = 1;; ++n) {
        if (!isTakenInIndex(candidate)) {
            if (change([&](Effects& effects) { return attempt(candidate, effects); })) {
                return candidate;
            }
            // Lost races alone count towards the limit; names the index already shows as taken do
            // not, so a folder holding thousands of numbered files is still got through. The 101st
            // loss gives up.
            if (errno != EEXIST || ++lost > kLostRaces) {
                return std::nullopt;
            }
            // Taken by another program in a way the index has not seen (the same tick of the
            // folder's clock): read again rather than try on blind.
            m_indexed = false;
            refresh();
        }
        // Reached after a lost race too, so the candidate just lost is not tried a second time.
        candidate = numberedName(name, n);
    }
}

std::optional<std::string> Folder::claimFreeName(const std::string& name, NewFile& file,
                                                 const CopyWatch& watch) {
    return claimFree(name, [&](const std::string& candidate, Effects& effects) {
        return file.takeName(candidate, watch, effects);
    });
}

// Has three outcomes. True: the call worked. False with `unsupported` false: a real failure, errno
// from the call. False with `unsupported` true: the file system lacks the call, and the caller may
// try another way. ENOTSUP is set then, so that claimFree() stops rather than trying further
// names.
bool Folder::unlessLacking(unsigned capability, bool (*saysUnsupported)(int),
                           const std::function<bool()>& call, bool& unsupported) {
    unsupported = lacking(capability);
    if (!unsupported) {
        if (call()) {
            return true;
        }
        if (!saysUnsupported(errno)) {
            return false;
        }
        // Remembered for this folder, so later attempts go to the other way without asking the
        // kernel again.
        lacks(capability);
        unsupported = true;
    }
    errno = ENOTSUP;
    return false;
}

bool Folder::renameHere(int fromFolder, const std::string& from, const std::string& to,
                        bool& unsupported) {
    return unlessLacking(
        kLacksNoReplaceRename, renameFlagUnsupported,
        [&] {
            // RENAME_NOREPLACE makes the kernel answer EEXIST where a plain rename would silently
            // replace the file.
            return ::renameat2(fromFolder, from.c_str(), m_fd.get(), to.c_str(),
                               RENAME_NOREPLACE) == 0;
        },
        unsupported);
}

bool Folder::linkHereRaw(int fromFolder, const std::string& from, const std::string& to,
                         bool& unsupported) {
    return unlessLacking(
        kLacksHardLinks, linksUnsupported,
        [&] { return ::linkat(fromFolder, from.c_str(), m_fd.get(), to.c_str(), 0) == 0; },
        unsupported);
}

std::optional<std::string> Folder::moveHere(Folder& from, const std::string& entry,
                                            const std::string& name) {
    // Within one folder too: the change taking the entry away is made inside the one giving the
    // name, and each keeps the index in turn.
    const std::lock_guard lock(*m_lock);
    const std::lock_guard fromLock(*from.m_lock);
    return claimFree(name, [&](const std::string& candidate, Effects& effects) {
        return from.change([&](Effects& gone) {
            bool unsupported = false;
            // There is no other way tried here: without a no-replace rename the move ends with
            // ENOTSUP and the entry stays where it was.
            if (!renameHere(from.fd(), entry, candidate, unsupported)) {
                return false;
            }
            effects.push_back({candidate, true, EntryType::Unknown});
            gone.push_back({entry, false, EntryType::Unknown});
            return true;
        });
    });
}

// The entry keeps its name in `from`, so that folder's index needs no change and only this one is
// locked.
std::optional<std::string> Folder::linkHere(Folder& from, const std::string& entry,
                                            const std::string& name) {
    const std::lock_guard lock(*m_lock);
    return claimFree(name, [&](const std::string& candidate, Effects& effects) {
        bool unsupported = false;
        if (!linkHereRaw(from.fd(), entry, candidate, unsupported)) {
            return false;
        }
        effects.push_back({candidate, true, EntryType::Unknown});
        return true;
    });
}

// Stands in for a no-replace rename. Creating an empty file with O_EXCL takes the name or fails
// with EEXIST; an ordinary rename then replaces that empty file.
bool Folder::renameOverOwnPlaceholder(const std::string& from, const std::string& to,
                                      Effects& effects) {
    UniqueFd placeholder(::openat(m_fd.get(), to.c_str(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!placeholder) {
        return false;
    }
    effects.push_back({to, true, EntryType::File});
    const std::optional<FileIdentity> held = pelliwick::identityOf(placeholder.get());
    // Closed before it is renamed over: a FUSE file system would otherwise keep it, hidden, for
    // as long as it stays open.
    placeholder.reset();
    // Looked at again by name, since another program may have put its own file there once the
    // placeholder was closed. The rename goes ahead only over the file created above.
    const std::optional<FileIdentity> there = identityAt(to, false);
    if (held && there && held->sameFile(*there) &&
        ::renameat(m_fd.get(), from.c_str(), m_fd.get(), to.c_str()) == 0) {
        effects.push_back({from, false, EntryType::Unknown});
        return true;
    }
    const int saved = errno;
    // The effect popped is the placeholder's own, the last one pushed. If the placeholder cannot
    // be removed, the effect stays and the index goes on showing the name as taken.
    if (held && removeIfSameRaw(to, *held)) {
        effects.pop_back();
    }
    errno = saved;
    return false;
}

// Moves the file to the private name within the folder. The placeholder way is taken only where
// the rename flag is lacking; any other error goes to the caller.
bool Folder::takeAwayRaw(const std::string& name, const std::string& privateName,
                         Effects& effects) {
    bool unsupported = false;
    if (renameHere(m_fd.get(), name, privateName, unsupported)) {
        effects.push_back({name, false, EntryType::Unknown});
        effects.push_back({privateName, true, EntryType::Unknown});
        return true;
    }
    // Never a link and an unlink: the game may save anew under the name between the two.
    return unsupported && renameOverOwnPlaceholder(name, privateName, effects);
}

// Removes the file only if it is still the one that was read. It is checked, moved to the private
// name, checked again there and then unlinked; the second check catches a file swapped in after
// the first. If that check or the unlink fails, the file is put back. `keptAs` tells where a kept
// file ended up.
RemovalResult Folder::removeIfUnchanged(const std::string& name, const FileIdentity& read,
                                        const std::string& privateName,
                                        const std::function<void(RemovalStep)>& step) {
    const std::lock_guard lock(*m_lock);
    RemovalResult result;
    if (!has(name)) {
        result.how = Removal::Vanished;
        return result;
    }
    // Looked at before it is taken away: a file that already differs is not touched at all.
    const std::optional<FileIdentity> before = identityAt(name, true);
    // A dangling link passes has() but has no target to identify, so it counts as changed and
    // stays.
    if (!before || !matches(*before, read)) {
        result.how = Removal::Changed;
        result.keptAs = name;
        return result;
    }
    if (step) {
        step(RemovalStep::BeforeTakingAway);
    }
    if (!change([&](Effects& effects) { return takeAwayRaw(name, privateName, effects); })) {
        result.errorNumber = errno;
        // ENOENT means the file went away between the look and the move, which is no failure.
        result.how = result.errorNumber == ENOENT ? Removal::Vanished : Removal::Failed;
        return result;
    }
    if (step) {
        step(RemovalStep::TakenAway);
    }
    // What now stands under the private name is exactly what stood under the name a moment ago.
    const std::optional<FileIdentity> taken = identityAt(privateName, true);
    if (taken && matches(*taken, read)) {
        // Unlinked under the private name, so a file saved anew under the old name in the meantime
        // is not touched.
        if (change([&](Effects& effects) {
                if (::unlinkat(m_fd.get(), privateName.c_str(), 0) != 0) {
                    return false;
                }
                effects.push_back({privateName, false, EntryType::Unknown});
                return true;
            })) {
            result.how = Removal::Removed;
            return result;
        }
        result.errorNumber = errno;
        result.how = Removal::Failed;
    } else {
        result.how = Removal::Changed;
    }
    const int why = result.errorNumber;
    // If the old name has been taken again, the file comes back under a numbered one, hence
    // `keptAs` is read from the result.
    const std::optional<std::string> back = putBack(privateName, name);
    result.keptAs = back ? *back : privateName;
    // A changed file that cannot be put back turns into a failure with the error of putting back,
    // and stays under the private name. After a failed unlink, the unlink's error is the one
    // reported.
    if (!back && result.how == Removal::Changed) {
        result.how = Removal::Failed;
        result.errorNumber = errno;
    } else {
        result.errorNumber = why;
    }
    return result;
}

// Gives the file its name back, or the next free numbered one, trying three ways in turn: a
// no-replace rename, a link and an unlink, a placeholder.
std::optional<std::string> Folder::putBack(const std::string& privateName,
                                           const std::string& name) {
    const std::lock_guard lock(*m_lock);
    return claimFree(name, [&](const std::string& candidate, Effects& effects) {
        bool unsupported = false;
        if (renameHere(m_fd.get(), privateName, candidate, unsupported)) {
            effects.push_back({candidate, true, EntryType::Unknown});
            effects.push_back({privateName, false, EntryType::Unknown});
            return true;
        }
        // A real failure goes back to claimFree(), which tries the next number on EEXIST. Only a
        // missing call leads on to the next way.
        if (!unsupported) {
            return false;
        }
        // The private name is ours alone, so a link and an unlink cannot lose anything there.
        if (linkHereRaw(m_fd.get(), privateName, candidate, unsupported)) {
            effects.push_back({candidate, true, EntryType::Unknown});
            // The file already has its name back, so a failed unlink is no failure of the whole;
            // the private name then rightly stays in the index.
            if (::unlinkat(m_fd.get(), privateName.c_str(), 0) == 0) {
                effects.push_back({privateName, false, EntryType::Unknown});
            }
            return true;
        }
        if (!unsupported) {
            return false;
        }
        // Neither (exFAT through FUSE).
        return renameOverOwnPlaceholder(privateName, candidate, effects);
    });
}

// Reports no effects, so the caller has to keep the index: removeIfSame() adds one, the
// placeholder's owner takes one back.
bool Folder::removeIfSameRaw(const std::string& name, const FileIdentity& file) {
    const std::optional<FileIdentity> there = identityAt(name, false);
    if (!there) {
        return false;
    }
    if (!there->sameFile(file)) {
        // Another file stands there now; ESTALE tells this apart from a missing one.
        errno = ESTALE;
        return false;
    }
    return ::unlinkat(m_fd.get(), name.c_str(), 0) == 0;
}

bool Folder::removeIfSame(const std::string& name, const FileIdentity& file) {
    return change([&](Effects& effects) {
        if (!removeIfSameRaw(name, file)) {
            return false;
        }
        effects.push_back({name, false, EntryType::Unknown});
        return true;
    });
}

// Opens a folder directly inside this one, making it if asked. On failure the returned folder is
// not valid and errno says why.
Folder Folder::subfolder(std::string_view name, bool make) {
    Folder child;
    if (!valid()) {
        errno = ENOENT;
        return child;
    }
    // Only a single component is accepted: a "/" or ".." could lead out of this folder, and a NUL
    // would cut the name short in the system call.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos) {
        errno = EINVAL;
        return child;
    }
    // Looked for again when another program makes the folder between our look and our making it.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Found ignoring case, so asking for "saves" opens an existing "Saves" instead of making a
        // second folder.
        if (const std::optional<std::string> spelled = find(name)) {
            UniqueFd fd(::openat(m_fd.get(), spelled->c_str(),
                                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
            if (!fd) {
                const int err = errno;
                struct stat status {};
                if (::fstatat(m_fd.get(), spelled->c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
                    // The entry is looked at to give a clear error: ELOOP for a link, ENOTDIR for
                    // something that is no folder, the open's own error for a folder.
                    errno = S_ISLNK(status.st_mode)   ? ELOOP
                            : S_ISDIR(status.st_mode) ? err
                                                      : ENOTDIR;
                } else {
                    errno = err;
                }
                return child;
            }
            child.adopt(std::move(fd), m_path + *spelled + "/");
            return child;
        }
        if (!make) {
            errno = ENOENT;
            return child;
        }
        const std::string made(name);
        if (change([&](Effects& effects) {
                if (::mkdirat(m_fd.get(), made.c_str(), 0777) != 0) {
                    return false;
                }
                effects.push_back({made, true, EntryType::Folder});
                return true;
            })) {
            // The new name is flushed before the folder is handed out. Having made it, the loop
            // goes round once more to find and open it.
            if (!flushToDisk(m_fd.get())) {
                return child;
            }
        } else if (errno != EEXIST) {
            return child;
        } else {
            // The name exists though the index did not show it, so the next round has to read the
            // folder again.
            forget();
        }
    }
    errno = EEXIST;
    return child;
}

// Creates the file, or opens the one already there with its content kept. The result of change()
// is not needed, as an empty descriptor tells of the failure.
UniqueFd Folder::openPrivateFile(const std::string& name) {
    UniqueFd file;
    change([&](Effects& effects) {
        // Looked at first: opening a device can act on it.
        const std::optional<struct stat> there = status(name, false);
        if (there && S_ISLNK(there->st_mode)) {
            errno = ELOOP;
            return false;
        }
        if (there && !S_ISREG(there->st_mode)) {
            errno = EINVAL;
            return false;
        }
        // Exclusive creation comes first, because its success tells that a name was added and the
        // index has to learn of it.
        file = UniqueFd(::openat(m_fd.get(), name.c_str(),
                                 O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                                 0600));
        if (file) {
            effects.push_back({name, true, EntryType::File});
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
        // Without O_CREAT, so if the file has vanished since, this fails rather than making one
        // that the index is not told of.
        file = UniqueFd(
            ::openat(m_fd.get(), name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        return static_cast<bool>(file);
    });
    struct stat opened {};
    if (file && ::fstat(file.get(), &opened) == 0 &&
        (!S_ISREG(opened.st_mode) || opened.st_nlink != 1)) {
        // A file swapped in between the look and the open, or a second name of a file elsewhere,
        // which would be written through.
        errno = S_ISREG(opened.st_mode) ? EMLINK : EINVAL;
        file.reset();
    }
    return file;
}

}  // namespace pelliwick
