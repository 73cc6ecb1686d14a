#include "os/folder.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "base/asciicase.h"
#include "os/filesystem.h"
#include "os/folderlisting.h"

namespace pelliwick {

namespace {

std::string withDelimiter(std::string path) {
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    return path;
}

}  // namespace

Folder::Folder(const std::string& path) {
    const std::string onDisk = resolvePath(path);
    adopt(UniqueFd(::open(onDisk.empty() ? "." : onDisk.c_str(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK)),
          withDelimiter(onDisk));
}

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

void Folder::adopt(UniqueFd fd, std::string path) {
    const auto identity = fd ? identityOf(fd.get()) : std::nullopt;
    if (!identity) {
        return;
    }
    m_fd = std::move(fd);
    m_identity = *identity;
    m_path = std::move(path);
}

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
    bool whole = false;
    m_index.assign([&](const auto& append) {
        whole = forEachEntry(m_fd.get(),
                             [&](const FolderEntry& entry) { append(entry.name, entry.type); });
    });
    m_stamp = *before;
    m_indexed = whole;
}

void Folder::refresh() {
    if (!m_indexed || stampNow() != m_stamp) {
        read();
    }
}

std::optional<std::string> Folder::find(std::string_view name) {
    if (name == "." || name == "..") {
        return std::string(name);
    }
    refresh();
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

bool Folder::isTaken(std::string_view name) {
    refresh();
    bool taken = false;
    m_index.forEachSpelling(name, [&](std::string_view spelling, EntryType type) {
        taken = taken || !isFolderEntry(spelling, type);
    });
    return taken;
}

std::vector<std::string> Folder::list(std::string_view pattern) {
    refresh();
    std::vector<std::pair<std::string, std::string>> found;  // folded, as spelled
    m_index.forEach([&](std::string_view name, EntryType) {
        if (matchesPattern(name, pattern)) {
            found.emplace_back(lowerAscii(name), std::string(name));
        }
    });
    std::sort(found.begin(), found.end());
    std::vector<std::string> names;
    names.reserve(found.size());
    for (auto& [key, name] : found) {
        names.push_back(std::move(name));
    }
    return names;
}

void Folder::seen(const std::string& name, bool added) {
    if (!m_indexed) {
        return;
    }
    if (added) {
        m_index.add(name, EntryType::Unknown);
    } else {
        m_index.remove(name);
    }
}

void Folder::caughtUp() {
    if (m_indexed) {
        takeStamp();
    }
}

bool Folder::ownChange(const std::string& name, bool added, const std::function<bool()>& change) {
    // Times after the change tell only that the folder changed: whatever else changed it since the
    // last look would pass for part of ours. Times before it tell that nothing did.
    const bool fresh = m_indexed && stampNow() == m_stamp;
    const bool changed = change();
    const int err = errno;
    if (!fresh) {
        m_indexed = false;
    } else if (changed) {
        if (added) {
            m_index.add(name, EntryType::Unknown);
        } else {
            m_index.remove(name);
        }
        takeStamp();
    }
    errno = err;
    return changed;
}

bool Folder::add(const std::string& name, const std::function<bool()>& change) {
    return ownChange(name, true, change);
}

bool Folder::remove(const std::string& name, const std::function<bool()>& change) {
    return ownChange(name, false, change);
}

std::vector<std::string> namesOfInode(int folder, unsigned long long inode) {
    std::vector<std::string> names;
    forEachEntry(folder, [&](const FolderEntry& entry) {
        if (entry.inode == inode) {
            names.emplace_back(entry.name);
        }
    });
    return names;
}

bool entryExistsAt(int folder, const std::string& name) {
    struct stat status {};
    return ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace pelliwick
