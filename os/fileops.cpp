/*
 * Wraps the POSIX calls for opening, reading, writing, dating and flushing files, keeping no state
 * between calls. Reading a whole file goes through the careful open, which looks at the name
 * before opening it and at the descriptor afterwards. The read and write loops resume after EINTR
 * and after short counts. The two probes at the end ask the kernel for a lease, give it straight
 * back, and take a refusal as the answer.
 */
#include "os/fileops.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <memory>
#include <string>
#include <utility>

#include "os/uniquefd.h"

namespace pelliwick {

namespace {

// File systems without fsync support give one of these; nothing more can be done there.
bool flushUnsupported(int err) {
    return err == EINVAL || err == EROFS || err == ENOTSUP;
}

}  // namespace

std::optional<RegularFile> openRegularFileForReading(const std::string& path) {
    struct stat st {};
    // Looked at before it is opened: opening a device can act on it, opening a FIFO can wait.
    if (stat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    // The look itself succeeded and left no error, so errno is set by hand here.
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return std::nullopt;
    }
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    // fstat fills `st` anew, so the type checked below and the size handed out belong to the file
    // really opened, not to the one looked at.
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
    // Checked before the reserve, so that an oversized file costs no allocation.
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
        // The text never outgrows `maxSize`, so the subtraction above cannot wrap: with a limit of
        // 10 and 8 bytes held, 3 more are refused.
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

bool setModificationTime(int fd, const struct timespec& modified, bool& kept) {
    constexpr long long kCoarsestStep = 2'000'000'000LL;  // nanoseconds
    const auto nanoseconds = [](const struct timespec& t) {
        return static_cast<long long>(t.tv_sec) * 1'000'000'000LL + t.tv_nsec;
    };
    const struct timespec times[2] = {{0, UTIME_NOW}, modified};
    kept = false;
    if (futimens(fd, times) != 0) {
        return false;
    }
    struct stat now {};
    // When the time cannot be read back, `kept` stays false though the call still succeeds: given,
    // but not confirmed.
    if (fstat(fd, &now) == 0) {
        const long long off = nanoseconds(now.st_mtim) - nanoseconds(modified);
        // Both bounds are exclusive: a time 1.9 seconds off counts as kept, one exactly 2 seconds
        // off does not.
        kept = off > -kCoarsestStep && off < kCoarsestStep;
    }
    return true;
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

bool readAllAt(int fd, void* data, std::size_t size, std::uint64_t offset) {
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = ::pread(fd, bytes, size, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            // pread tells the end of the file by 0 and leaves errno alone.
            if (got == 0) {
                errno = EIO;
            }
            return false;
        }
        bytes += got;
        size -= static_cast<std::size_t>(got);
        offset += static_cast<std::uint64_t>(got);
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

bool heldOpenForWriting(int fd) {
    // A writer opening the file while the lease is held makes the kernel signal the holder; by
    // default that signal would end the program, so ask for one that is ignored by default.
    if (fcntl(fd, F_SETSIG, SIGURG) != 0) {
        return false;
    }
    if (fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        // Granted, so nobody is writing. A lease kept would make the next writer's open wait,
        // hence it goes back at once.
        fcntl(fd, F_SETLEASE, F_UNLCK);
        return false;
    }
    // EAGAIN alone means a conflicting open; other errors mean that no lease can be had here.
    return errno == EAGAIN;
}

bool heldOpenByAnother(int fd) {
    if (fcntl(fd, F_SETSIG, SIGURG) != 0) {
        return false;
    }
    if (fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
        fcntl(fd, F_SETLEASE, F_UNLCK);
        return false;
    }
    return errno == EAGAIN;
}

}  // namespace pelliwick
