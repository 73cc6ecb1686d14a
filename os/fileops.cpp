#include "os/fileops.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <memory>
#include <string>
#include <utility>

#include "base/pathterms.h"
#include "os/filesystem.h"
#include "os/pendingfile.h"
#include "os/uniquefd.h"

namespace pelliwick {

namespace {

// File systems without fsync support give one of these; nothing more can be done there.
bool flushUnsupported(int err) {
    return err == EINVAL || err == EROFS || err == ENOTSUP;
}

bool sameIdentity(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Copies a regular file into a new file, keeps its times, makes it reach the disk, gives it its
// name without replacing anything, and only then removes the source. A failed copy leaves nothing.
bool copyAcross(const std::string& from, const std::string& to) {
    UniqueFd source(open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!source) {
        return false;
    }
    struct stat st {};
    if (fstat(source.get(), &st) != 0) {
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        errno = EXDEV;  // folders and special files do not move across file systems
        return false;
    }
    if (heldOpenForWriting(source.get())) {
        // A copy now would take a half-written file and delete the whole one as it is finished.
        errno = EBUSY;
        return false;
    }
    if (entryExists(to)) {
        errno = EEXIST;
        return false;
    }
    PendingFile target(folderPart(to), st.st_mode & 0777);
    if (!target.valid()) {
        return false;
    }
    constexpr std::size_t kChunk = 1 << 16;
    auto buffer = std::make_unique<char[]>(kChunk);
    for (;;) {
        const ssize_t got = read(source.get(), buffer.get(), kChunk);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (got == 0) {
            break;
        }
        if (!target.write(buffer.get(), static_cast<std::size_t>(got))) {
            return false;
        }
    }
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (futimens(target.fd(), times) != 0 || !target.flush() || !target.claimName(to)) {
        return false;
    }
    if (!target.close() || !flushFolder(folderPart(to))) {
        const int saved = errno;
        unlink(to.c_str());
        errno = saved;
        return false;
    }
    // The copy is safe on disk. The source goes only if it is still the file that was copied (a
    // new screenshot under the same name stays); one that cannot be removed stays beside the
    // copy, as a move across Windows volumes leaves it.
    struct stat now {};
    if (lstat(from.c_str(), &now) == 0 && sameIdentity(now, st)) {
        unlink(from.c_str());
    }
    return true;
}

}  // namespace

std::optional<RegularFile> openRegularFileForReading(const std::string& path) {
    struct stat st {};
    // Looked at before it is opened: opening a device can act on it, opening a FIFO can wait.
    if (stat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return std::nullopt;
    }
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd || fstat(fd.get(), &st) != 0) {
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return std::nullopt;
    }
    return RegularFile{std::move(fd), static_cast<std::uint64_t>(st.st_size)};
}

std::optional<std::string> readRegularFile(const std::string& path, std::size_t maxSize) {
    const auto file = openRegularFileForReading(path);
    if (!file) {
        return std::nullopt;
    }
    if (file->size > maxSize) {
        errno = EFBIG;
        return std::nullopt;
    }
    std::string text;
    text.reserve(static_cast<std::size_t>(file->size));
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(file->fd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return std::nullopt;
        }
        if (got == 0) {
            return text;
        }
        // Measured before reading, but it may be growing under us.
        if (static_cast<std::size_t>(got) > maxSize - text.size()) {
            errno = EFBIG;
            return std::nullopt;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

bool writeAll(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool flushToDisk(int fd) {
    return fsync(fd) == 0 || flushUnsupported(errno);
}

bool flushFolder(const std::string& folder) {
    UniqueFd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return dir && flushToDisk(dir.get());
}

bool moveFile(std::string_view from, std::string_view to) {
    if (from.empty() || to.empty()) {
        errno = ENOENT;
        return false;
    }
    const std::string source = resolvePath(from);
    const std::string target = resolvePath(to);
    if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    int err = errno;
    if (err == EINVAL || err == ENOSYS || err == ENOTSUP) {
        // The file system does not know the no-replace flag; a hard link never replaces either.
        if (link(source.c_str(), target.c_str()) == 0) {
            if (unlink(source.c_str()) == 0) {
                return true;
            }
            const int saved = errno;
            unlink(target.c_str());
            errno = saved;
            return false;
        }
        err = errno;
        if (err == EPERM || err == ENOTSUP) {
            // No hard links here (or a folder): only a copy can move it without replacing.
            struct stat st {};
            if (lstat(source.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
                return copyAcross(source, target);
            }
            errno = err;
            return false;
        }
    }
    if (err == EXDEV) {
        return copyAcross(source, target);
    }
    errno = err;
    return false;
}

bool deleteFile(std::string_view path) {
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    const std::string resolved = resolvePath(path);
    struct stat st {};
    if (lstat(resolved.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return false;
    }
    return unlink(resolved.c_str()) == 0;
}

bool heldOpenForWriting(int fd) {
    // A writer opening the file while the lease is held makes the kernel signal the holder; by
    // default that signal would end the program, so ask for one that is ignored by default.
    if (fcntl(fd, F_SETSIG, SIGURG) != 0) {
        return false;
    }
    if (fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        fcntl(fd, F_SETLEASE, F_UNLCK);
        return false;
    }
    return errno == EAGAIN;
}

bool flushFileAndFolder(std::string_view path) {
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    const std::string resolved = resolvePath(path);
    struct stat st {};
    if (lstat(resolved.c_str(), &st) != 0) {
        return false;
    }
    // Only a regular file has content of its own to flush. Opening anything else could block (a
    // pipe waits for a writer) or act on a device; its folder entry is flushed all the same.
    if (S_ISREG(st.st_mode)) {
        UniqueFd file(open(resolved.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
        if (!file || !flushToDisk(file.get())) {
            return false;
        }
        file.reset();
    }
    return flushFolder(folderPart(resolved));
}

}  // namespace pelliwick
