#include "os/pendingfile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "os/fileops.h"

namespace pelliwick {

namespace {

bool unnamedFilesUnsupported(int err) {
    return err == EOPNOTSUPP || err == EISDIR || err == EINVAL;
}

// No hard links on this file system (or not for this kind of file).
bool linksUnsupported(int err) {
    return err == EPERM || err == EOPNOTSUPP || err == EXDEV;
}

std::string inFolder(const std::string& folder, const std::string& name) {
    if (folder.empty()) {
        return name;
    }
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// A hidden name nobody else would choose; the leading dot keeps it out of every screenshot mask.
std::string temporaryName() {
    std::uint64_t bits = 0;
    if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
        bits = static_cast<std::uint64_t>(getpid()) * 0x9E3779B97F4A7C15ull ^
               static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&bits));
    }
    char name[40];
    std::snprintf(name, sizeof name, ".pelliwick-%016llx.tmp",
                  static_cast<unsigned long long>(bits));
    return name;
}

constexpr int kNameTries = 100;

}  // namespace

PendingFile::PendingFile(const std::string& folder, unsigned mode) : m_folder(folder) {
    const auto bits = static_cast<mode_t>(mode);
    m_fd = UniqueFd(
        ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, bits));
    if (m_fd || !unnamedFilesUnsupported(errno)) {
        return;
    }
    for (int i = 0; i < kNameTries; ++i) {
        const std::string path = inFolder(folder, temporaryName());
        m_fd = UniqueFd(
            ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, bits));
        if (m_fd) {
            m_temporary = path;
            return;
        }
        if (errno != EEXIST) {
            return;
        }
    }
}

PendingFile::~PendingFile() {
    if (m_temporary.empty()) {
        return;
    }
    struct stat ours {};
    struct stat there {};
    if (fstat(m_fd.get(), &ours) == 0 && lstat(m_temporary.c_str(), &there) == 0 &&
        ours.st_dev == there.st_dev && ours.st_ino == there.st_ino) {
        ::unlink(m_temporary.c_str());
    }
}

bool PendingFile::write(const void* data, std::size_t size) {
    return writeAll(m_fd.get(), data, size);
}

bool PendingFile::flush() {
    return flushToDisk(m_fd.get());
}

bool PendingFile::claimName(const std::string& path) {
    if (m_named) {
        errno = EEXIST;
        return false;
    }
    if (m_temporary.empty()) {
        // linkat never replaces what stands at the new name, a link included.
        const std::string self = "/proc/self/fd/" + std::to_string(m_fd.get());
        int linked = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
        if (linked != 0 && errno == ENOENT && ::access("/proc/self/fd", F_OK) != 0) {
            // No /proc: the direct form, which needs a privilege.
            linked = ::linkat(m_fd.get(), "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH);
        }
        m_named = linked == 0;
        return m_named;
    }
    if (::link(m_temporary.c_str(), path.c_str()) == 0) {
        ::unlink(m_temporary.c_str());
    } else if (!linksUnsupported(errno) || renameat2(AT_FDCWD, m_temporary.c_str(), AT_FDCWD,
                                                     path.c_str(), RENAME_NOREPLACE) != 0) {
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
        const std::string path = inFolder(m_folder, temporaryName());
        if (claimName(path)) {
            m_named = false;
            m_temporary = path;
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

bool PendingFile::replace(const std::string& path) {
    if (m_named || !ensureTemporaryName()) {
        return false;
    }
    if (::rename(m_temporary.c_str(), path.c_str()) != 0) {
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
