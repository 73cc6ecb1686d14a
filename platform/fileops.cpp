#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <memory>
#include <string>

#include "platform/asciicase.h"
#include "platform/filesystem.h"
#include "platform/pathterms.h"
#include "platform/uniquefd.h"

namespace pelliwick {

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// File systems without fsync support give one of these; nothing more can be done there.
bool flushUnsupported(int err) {
    return err == EINVAL || err == EROFS || err == ENOTSUP;
}

bool flushFd(int fd) {
    return fsync(fd) == 0 || flushUnsupported(errno);
}

bool flushFolderOf(const std::string& resolved) {
    const std::string folder = folderPart(resolved);
    UniqueFd dir(open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return dir && flushFd(dir.get());
}

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Copies a regular file into a new file that nobody else may have made, keeps its times, makes
// it reach the disk and only then removes the source. A failed copy removes what it made.
bool copyAcross(const std::string& from, const std::string& to) {
    UniqueFd source(open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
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
    // The copy is made as an unnamed file and linked under its name only once it is whole and on
    // disk, so a kill midway leaves no partial bitmap in the destination. Where unnamed files are
    // not to be had, it is made under its name and removed again on failure.
    struct stat there {};
    if (lstat(to.c_str(), &there) == 0) {
        errno = EEXIST;
        return false;
    }
    UniqueFd target = openUnnamedFileBeside(to, O_WRONLY, st.st_mode & 0777);
    bool named = false;
    if (!target) {
        if (!unnamedFilesUnsupported(errno)) {
            return false;
        }
        target = UniqueFd(open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                               st.st_mode & 0777));
        if (!target) {
            return false;
        }
        named = true;
    }
    auto fail = [&]() {
        const int saved = errno;
        target.reset();
        if (named) {
            unlink(to.c_str());
        }
        errno = saved;
        return false;
    };
    constexpr std::size_t kChunk = 1 << 16;
    auto buffer = std::make_unique<char[]>(kChunk);
    for (;;) {
        const ssize_t got = read(source.get(), buffer.get(), kChunk);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail();
        }
        if (got == 0) {
            break;
        }
        if (!writeAll(target.get(), buffer.get(), static_cast<std::size_t>(got))) {
            return fail();
        }
    }
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (futimens(target.get(), times) != 0 || !flushFd(target.get())) {
        return fail();
    }
    if (!named) {
        if (!linkUnnamedFile(target.get(), to)) {
            return fail();
        }
        named = true;
    }
    if (!target.reset() || !flushFolderOf(to)) {
        return fail();
    }
    // The copy is safe on disk; a source that cannot be removed stays beside it, as a move
    // across Windows volumes leaves it.
    unlink(from.c_str());
    return true;
}

}  // namespace

UniqueFd openUnnamedFileBeside(std::string_view path, int flags, unsigned mode) {
    const std::string folder = folderPart(path);
    return UniqueFd(open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | flags | O_CLOEXEC,
                         static_cast<mode_t>(mode)));
}

bool unnamedFilesUnsupported(int err) {
    return err == EOPNOTSUPP || err == EISDIR || err == EINVAL;
}

bool linkUnnamedFile(int fd, std::string_view path) {
    const std::string name(path);
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    int linked = linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
    if (linked != 0 && errno == ENOENT) {
        // No /proc: the direct form, which needs a privilege.
        linked = linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
    }
    return linked == 0;
}

bool matchesPattern(std::string_view name, std::string_view pattern) {
    std::size_t n = 0;
    std::size_t p = 0;
    std::size_t starP = std::string_view::npos;
    std::size_t starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() &&
            (pattern[p] == '?' ||
             (pattern[p] != '*' && lowerAscii(pattern[p]) == lowerAscii(name[n])))) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

std::vector<std::string> listMatching(std::string_view folder, std::string_view pattern) {
    std::vector<std::string> names;
    const std::string resolved = resolvePath(folder);
    DirHandle dir(opendir(resolved.empty() ? "." : resolved.c_str()));
    if (!dir) {
        return names;
    }
    while (const dirent* entry = readdir(dir.get())) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != ".." && matchesPattern(name, pattern)) {
            names.emplace_back(name);
        }
    }
    return names;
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
        if (!file || !flushFd(file.get())) {
            return false;
        }
        file.reset();
    }
    return flushFolderOf(resolved);
}

}  // namespace pelliwick
