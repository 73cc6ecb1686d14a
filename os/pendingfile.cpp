#include "os/pendingfile.h"

#include <fcntl.h>
#include <stdio.h>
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

bool unnamedFilesUnsupported(int err) {
    return err == EOPNOTSUPP || err == EISDIR || err == EINVAL;
}

// No hard links on this file system (or not for this kind of file).
bool linksUnsupported(int err) {
    return err == EPERM || err == EOPNOTSUPP || err == EXDEV;
}

// A hidden name nobody else would choose, kPendingDigits hexadecimal digits between these two;
// the leading dot keeps it out of every screenshot mask.
constexpr std::string_view kPendingStart = ".pelliwick-";
constexpr std::string_view kPendingEnd = ".tmp";
constexpr std::size_t kPendingDigits = 16;

std::string temporaryName() {
    std::uint64_t bits = 0;
    if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
        bits = static_cast<std::uint64_t>(getpid()) * 0x9E3779B97F4A7C15ull ^
               static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&bits));
    }
    char digits[kPendingDigits + 1];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(bits));
    return std::string(kPendingStart) + digits + std::string(kPendingEnd);
}

constexpr int kNameTries = 100;

}  // namespace

bool isPendingFileName(std::string_view name) {
    return name.size() == kPendingStart.size() + kPendingDigits + kPendingEnd.size() &&
           name.starts_with(kPendingStart) && name.ends_with(kPendingEnd) &&
           name.substr(kPendingStart.size(), kPendingDigits)
                   .find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

PendingFile::PendingFile(const Folder& folder, unsigned mode) : m_folder(folder.fd()) {
    open(mode);
}

PendingFile::PendingFile(const std::string& folder, unsigned mode)
    : m_ownFolder(
          ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
      m_folder(m_ownFolder.get()) {
    if (m_ownFolder) {
        open(mode);
    }
}

void PendingFile::open(unsigned mode) {
    const auto bits = static_cast<mode_t>(mode);
    if (m_folder < 0) {
        errno = EBADF;
        return;
    }
    if (!actingWithoutUnnamedFilesOrNoReplace()) {
        m_fd = UniqueFd(::openat(m_folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, bits));
        if (m_fd || !unnamedFilesUnsupported(errno)) {
            return;
        }
    }
    for (int i = 0; i < kNameTries; ++i) {
        const std::string name = temporaryName();
        m_fd = UniqueFd(::openat(m_folder, name.c_str(),
                                 O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, bits));
        if (m_fd) {
            m_temporary = name;
            return;
        }
        if (errno != EEXIST) {
            return;
        }
    }
}

PendingFile::~PendingFile() {
    if (m_temporary.empty() || !m_fd) {
        return;
    }
    const auto ours = identityOf(m_fd.get());
    const auto there = identityAt(m_folder, m_temporary, false);
    if (ours && there && ours->sameFile(*there)) {
        ::unlinkat(m_folder, m_temporary.c_str(), 0);
    }
}

bool PendingFile::write(const void* data, std::size_t size) {
    return writeAll(m_fd.get(), data, size);
}

bool PendingFile::copyFrom(int source, const std::function<void(const void*, std::size_t)>& piece) {
    struct stat st {};
    if (fstat(source, &st) != 0) {
        return false;
    }
    constexpr std::size_t kChunk = 1 << 16;
    auto buffer = std::make_unique<char[]>(kChunk);
    for (off_t at = 0;;) {
        const ssize_t got = pread(source, buffer.get(), kChunk, at);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (got == 0) {
            break;
        }
        if (piece) {
            piece(buffer.get(), static_cast<std::size_t>(got));
        }
        if (!write(buffer.get(), static_cast<std::size_t>(got))) {
            return false;
        }
        at += got;
    }
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    return futimens(m_fd.get(), times) == 0 && flush();
}

bool PendingFile::keepModificationTime(const struct timespec& modified) {
    // Both times are set: some FUSE file systems (exFAT's, bindfs) take a last-access time left
    // as it is for the whole call, and keep the last-write time of the write too.
    const struct timespec times[2] = {{0, UTIME_NOW}, modified};
    return futimens(m_fd.get(), times) == 0;
}

bool PendingFile::flush() {
    return flushToDisk(m_fd.get());
}

bool PendingFile::claimName(const std::string& name) {
    if (m_named) {
        errno = EEXIST;
        return false;
    }
    if (m_temporary.empty()) {
        // linkat never replaces what stands at the new name, a link included.
        const std::string self = "/proc/self/fd/" + std::to_string(m_fd.get());
        int linked = ::linkat(AT_FDCWD, self.c_str(), m_folder, name.c_str(), AT_SYMLINK_FOLLOW);
        if (linked != 0 && errno == ENOENT && ::access("/proc/self/fd", F_OK) != 0) {
            // No /proc: the direct form, which needs a privilege.
            linked = ::linkat(m_fd.get(), "", m_folder, name.c_str(), AT_EMPTY_PATH);
        }
        m_named = linked == 0;
        return m_named;
    }
    if (::linkat(m_folder, m_temporary.c_str(), m_folder, name.c_str(), 0) == 0) {
        ::unlinkat(m_folder, m_temporary.c_str(), 0);
    } else if (!linksUnsupported(errno) ||
               !renameNoReplace(m_folder, m_temporary, m_folder, name)) {
        return false;
    }
    m_temporary.clear();
    m_named = true;
    return true;
}

bool PendingFile::ensureTemporaryName() {
    if (!m_temporary.empty()) {
        return true;
    }
    for (int i = 0; i < kNameTries; ++i) {
        const std::string name = temporaryName();
        if (claimName(name)) {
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
    if (::renameat(m_folder, m_temporary.c_str(), m_folder, name.c_str()) != 0) {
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
