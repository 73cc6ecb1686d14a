/*
 * Builds a file out of sight in its folder, then gives it a name. open() picks the form: an
 * unnamed descriptor, or a random hidden name under a shared lock; m_temporary is empty for the
 * first and holds the name for the second. Content goes in through write() or copyFrom(), then
 * takeName() or replace() publishes the file and sets m_named, after which neither works again.
 * Each step that changes the folder's names records it in the Effects list that Folder::change
 * hands out, so the folder's index can follow.
 */
#include "os/pendingfile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "os/fileidentity.h"
#include "os/fileops.h"
#include "os/folder.h"

namespace pelliwick {

namespace {

// EISDIR comes from a kernel that does not know O_TMPFILE and sees a directory being opened for
// writing.
bool unnamedFilesUnsupported(int err) {
    return err == EOPNOTSUPP || err == EISDIR || err == EINVAL;
}

// A hidden name nobody else would choose, kPendingDigits hexadecimal digits between these two;
// the leading dot keeps it out of every screenshot mask.
constexpr std::string_view kPendingStart = ".pelliwick-";
constexpr std::string_view kPendingEnd = ".tmp";
constexpr std::size_t kPendingDigits = 16;

std::string temporaryName() {
    std::uint64_t bits = 0;
    // GRND_NONBLOCK makes the call fail rather than wait when randomness is not ready; the process
    // id and a stack address stand in then. A name already taken shows up as EEXIST in the
    // callers, which try again.
    if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
        bits = static_cast<std::uint64_t>(getpid()) * 0x9E3779B97F4A7C15ull ^
               static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&bits));
    }
    char digits[kPendingDigits + 1];
    // Padded with zeros so the length never varies, which isPendingFileName() relies on: 255 gives
    // 00000000000000ff.
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(bits));
    return std::string(kPendingStart) + digits + std::string(kPendingEnd);
}

constexpr int kNameTries = 100;

}  // namespace

// The exact length, 11 + 16 + 4 = 31, is tested first, so the start, digits and end cannot
// overlap. Upper-case digits do not match, since temporaryName() never writes them.
bool isPendingFileName(std::string_view name) {
    return name.size() == kPendingStart.size() + kPendingDigits + kPendingEnd.size() &&
           name.starts_with(kPendingStart) && name.ends_with(kPendingEnd) &&
           name.substr(kPendingStart.size(), kPendingDigits)
                   .find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::size_t removeAbandonedPendingFiles(Folder& folder) {
    std::size_t removed = 0;
    for (const std::string& name : folder.list(std::string(kPendingStart) + "*")) {
        if (!isPendingFileName(name)) {
            continue;
        }
        const UniqueFd file = folder.openForReading(name, false);
        const auto identity = file ? identityOf(file.get()) : std::nullopt;
        // The exclusive lock is refused while a live pending file keeps its shared one. The
        // identity comes from the locked descriptor, so a different file put under the name since
        // then is not the one removed.
        if (identity && ::flock(file.get(), LOCK_EX | LOCK_NB) == 0 &&
            folder.removeIfSame(name, *identity)) {
            ++removed;
        }
    }
    return removed;
}

PendingFile::PendingFile(Folder& folder, unsigned mode) : m_folder(&folder) {
    open(mode);
}

PendingFile::PendingFile(const std::string& folder, unsigned mode)
    : m_ownFolder(std::make_unique<Folder>(folder)), m_folder(m_ownFolder.get()) {
    // A folder that failed to open skips open(), which would overwrite the errno of that failure
    // with EBADF.
    if (m_folder->valid()) {
        open(mode);
    }
}

void PendingFile::open(unsigned mode) {
    const auto bits = static_cast<mode_t>(mode);
    if (m_folder == nullptr || !m_folder->valid()) {
        errno = EBADF;
        return;
    }
    if (!m_folder->lacking(Folder::kLacksUnnamedFiles)) {
        m_fd = UniqueFd(::openat(m_folder->fd(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, bits));
        // Only a lack of support leads on to the hidden name; any other error, such as a full
        // disk, is final and stays in errno.
        if (m_fd || !unnamedFilesUnsupported(errno)) {
            return;
        }
        // Remembered in the folder, so later pending files there go straight to a hidden name.
        m_folder->lacks(Folder::kLacksUnnamedFiles);
    }
    for (int i = 0; i < kNameTries; ++i) {
        const std::string name = temporaryName();
        m_folder->change([&](Folder::Effects& effects) {
            m_fd = UniqueFd(::openat(m_folder->fd(), name.c_str(),
                                     O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, bits));
            if (!m_fd) {
                return false;
            }
            effects.push_back({name, true, EntryType::File});
            return true;
        });
        if (m_fd) {
            // Held as long as the file is open: what no process holds was left by a kill.
            ::flock(m_fd.get(), LOCK_SH | LOCK_NB);
            m_temporary = name;
            return;
        }
        // Reads the errno of the openat inside change(). Only a taken name is worth another draw.
        if (errno != EEXIST) {
            return;
        }
    }
}

// An unnamed file vanishes with its descriptor, and a published one has had m_temporary cleared,
// so neither needs anything here. Otherwise the hidden name goes, but only while it still leads to
// this very file.
PendingFile::~PendingFile() {
    if (m_temporary.empty() || !m_fd) {
        return;
    }
    if (const auto ours = identityOf(m_fd.get())) {
        m_folder->removeIfSame(m_temporary, *ours);
    }
}

bool PendingFile::write(const void* data, std::size_t size) {
    return writeAll(m_fd.get(), data, size);
}

namespace {

// Copies the whole regular file open in `source`, from its start, into `target`, each piece shown
// to `piece` if given.
bool copyContent(int source, int target,
                 const std::function<void(const void*, std::size_t)>& piece) {
    constexpr std::size_t kChunk = 1 << 16;
    auto buffer = std::make_unique<char[]>(kChunk);
    for (off_t at = 0;;) {
        // pread with its own offset ignores and leaves alone the position of `source`. copyInto()
        // needs that: its source is m_fd, which stands at its end after writing. With full reads,
        // 150000 bytes go as 65536, 65536 and 18928, and a read of 0 ends the loop.
        const ssize_t got = pread(source, buffer.get(), kChunk, at);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (got == 0) {
            return true;
        }
        if (piece) {
            piece(buffer.get(), static_cast<std::size_t>(got));
        }
        if (!writeAll(target, buffer.get(), static_cast<std::size_t>(got))) {
            return false;
        }
        at += got;
    }
}

}  // namespace

bool PendingFile::copyFrom(int source, const std::function<void(const void*, std::size_t)>& piece) {
    struct stat st {};
    if (fstat(source, &st) != 0 || !copyContent(source, m_fd.get(), piece)) {
        return false;
    }
    // The time is set after the last write, which would change it, and before the flush, so that
    // both reach the disk.
    return keepModificationTime(st.st_mtim) && flush();
}

bool PendingFile::keepModificationTime(const struct timespec& modified) {
    bool kept = false;
    if (!setModificationTime(m_fd.get(), modified, kept)) {
        return false;
    }
    // A time the file system rounds away is no failure; the folder just remembers it.
    if (!kept) {
        m_folder->lacks(Folder::kLosesTimes);
    }
    return true;
}

bool PendingFile::flush() {
    return flushToDisk(m_fd.get());
}

// The last resort of takeName(), where neither a link nor a rename without replacing is supported.
// On failure the object is again the hidden file, so another name can be tried.
bool PendingFile::copyInto(const std::string& name, Folder::Effects& effects,
                           const CopyWatch& watch) {
    struct stat pending {};
    if (fstat(m_fd.get(), &pending) != 0) {
        return false;
    }
    // The watcher hears of the name before the file exists, with inode 0, and again once its inode
    // is known.
    if (watch) {
        watch(CopyStep{name, 0});
    }
    // An exclusive create is the one call of such a file system that never takes another's name.
    UniqueFd named(::openat(m_folder->fd(), name.c_str(),
                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            pending.st_mode & 07777));
    if (!named) {
        return false;
    }
    effects.push_back({name, true, EntryType::File});
    struct stat made {};
    if (fstat(named.get(), &made) == 0 && watch) {
        watch(CopyStep{name, static_cast<unsigned long long>(made.st_ino)});
    }
    const bool copied = copyContent(m_fd.get(), named.get(), {});
    int err = errno;
    if (copied) {
        // m_fd becomes the copy, so the time and flush calls below act on it and it stays open as
        // the published file; `named` now holds the hidden one. A failure swaps them back.
        std::swap(m_fd, named);
        if (keepModificationTime(pending.st_mtim) && flush()) {
            named.reset();
            if (::unlinkat(m_folder->fd(), m_temporary.c_str(), 0) == 0) {
                effects.push_back({m_temporary, false, EntryType::File});
            }
            return true;
        }
        err = errno;
        std::swap(m_fd, named);
    }
    // What stands under the name is ours and not whole: it goes, and the name stays free.
    if (::unlinkat(m_folder->fd(), name.c_str(), 0) == 0) {
        // Takes back the entry pushed after the create, which must still be the last one here.
        effects.pop_back();
    }
    // Callers read EEXIST as "name taken, try another", so a failed copy must not report it.
    errno = err == EEXIST ? EIO : err;
    return false;
}

// An unnamed file is linked into place. A hidden one is linked, else renamed, else copied, each
// next way tried only when the file system does not support the one before; any other error ends
// the attempt with the hidden name kept.
bool PendingFile::takeName(const std::string& name, const CopyWatch& watch,
                           Folder::Effects& effects) {
    if (m_named) {
        errno = EEXIST;
        return false;
    }
    if (m_temporary.empty()) {
        // linkat never replaces what stands at the new name, a link included.
        const std::string self = "/proc/self/fd/" + std::to_string(m_fd.get());
        // The /proc entry is itself a link, so it must be followed to reach the open file.
        int linked =
            ::linkat(AT_FDCWD, self.c_str(), m_folder->fd(), name.c_str(), AT_SYMLINK_FOLLOW);
        if (linked != 0 && errno == ENOENT && ::access("/proc/self/fd", F_OK) != 0) {
            // No /proc: the direct form, which needs a privilege.
            linked = ::linkat(m_fd.get(), "", m_folder->fd(), name.c_str(), AT_EMPTY_PATH);
        }
        m_named = linked == 0;
        if (m_named) {
            effects.push_back({name, true, EntryType::File});
        }
        return m_named;
    }
    bool unsupported = false;
    if (m_folder->linkHereRaw(m_folder->fd(), m_temporary, name, unsupported)) {
        effects.push_back({name, true, EntryType::File});
        // Linked first and unlinked second, so the file has a name throughout. The removal is
        // recorded only if it happened.
        if (::unlinkat(m_folder->fd(), m_temporary.c_str(), 0) == 0) {
            effects.push_back({m_temporary, false, EntryType::File});
        }
    } else if (!unsupported) {
        return false;
    } else if (m_folder->renameHere(m_folder->fd(), m_temporary, name, unsupported)) {
        effects.push_back({name, true, EntryType::File});
        effects.push_back({m_temporary, false, EntryType::File});
    } else if (!unsupported || !copyInto(name, effects, watch)) {
        return false;
    }
    m_temporary.clear();
    m_named = true;
    return true;
}

bool PendingFile::claimName(const std::string& name) {
    return m_folder->change([&](Folder::Effects& effects) { return takeName(name, {}, effects); });
}

// Gives an unnamed file a hidden name, because renameat in replace() needs a name to start from.
bool PendingFile::ensureTemporaryName() {
    if (!m_temporary.empty()) {
        return true;
    }
    for (int i = 0; i < kNameTries; ++i) {
        const std::string name = temporaryName();
        if (claimName(name)) {
            // claimName() marked the file as published; that is undone, as this name is only a
            // waiting place and replace() must still go on.
            m_named = false;
            m_temporary = name;
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

bool PendingFile::replace(const std::string& name) {
    if (m_named || !ensureTemporaryName()) {
        return false;
    }
    const bool replaced = m_folder->change([&](Folder::Effects& effects) {
        if (::renameat(m_folder->fd(), m_temporary.c_str(), m_folder->fd(), name.c_str()) != 0) {
            return false;
        }
        effects.push_back({m_temporary, false, EntryType::File});
        effects.push_back({name, true, EntryType::File});
        return true;
    });
    // The hidden name still stands after a failed rename, so the file can be tried again under
    // this or another name.
    if (!replaced) {
        return false;
    }
    m_temporary.clear();
    m_named = true;
    return true;
}

bool PendingFile::close() {
    return m_fd.reset();
}

}  // namespace pelliwick
