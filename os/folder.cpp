#include "os/folder.h"

#include <dirent.h>
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "base/asciicase.h"
#include "os/filesystem.h"

namespace pelliwick {

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

std::string withDelimiter(std::string path) {
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    return path;
}

}  // namespace

Folder::Folder(const std::string& path) {
    const std::string onDisk = resolvePath(path);
    m_fd = UniqueFd(::open(onDisk.empty() ? "." : onDisk.c_str(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK));
    if (!m_fd) {
        return;
    }
    const auto identity = identityOf(m_fd.get());
    if (!identity) {
        m_fd.reset();
        return;
    }
    m_identity = *identity;
    m_path = withDelimiter(onDisk);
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
    m_fd = UniqueFd(
        ::openat(parent.fd(), spelled->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK));
    if (!m_fd) {
        return;
    }
    const auto identity = identityOf(m_fd.get());
    if (!identity) {
        m_fd.reset();
        return;
    }
    m_identity = *identity;
    m_path = parent.path() + *spelled + "/";
}

std::string Folder::folded(std::string_view name) {
    return lowerAscii(name);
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
    UniqueFd listing(::openat(m_fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!before || !listing) {
        return;
    }
    const std::unique_ptr<DIR, DirCloser> dir(fdopendir(listing.get()));
    if (!dir) {
        return;
    }
    listing.release();
    while (const dirent* entry = readdir(dir.get())) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..") {
            m_index[folded(name)].push_back({std::string(name), entry->d_type});
        }
    }
    for (auto& [key, entries] : m_index) {
        std::sort(entries.begin(), entries.end(),
                  [](const Entry& a, const Entry& b) { return a.name < b.name; });
    }
    m_stamp = *before;
    m_indexed = true;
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
    const auto it = m_index.find(folded(name));
    if (it == m_index.end() || it->second.empty()) {
        return std::nullopt;
    }
    for (const Entry& entry : it->second) {
        if (entry.name == name) {
            return entry.name;
        }
    }
    return it->second.front().name;
}

bool Folder::isFolderEntry(const Entry& entry) const {
    if (entry.type == DT_DIR) {
        return true;
    }
    if (entry.type == DT_REG) {
        return false;
    }
    // A link, or a file system that does not tell: look at what the name leads to.
    struct stat status {};
    return ::fstatat(m_fd.get(), entry.name.c_str(), &status, 0) == 0 && S_ISDIR(status.st_mode);
}

bool Folder::isTaken(std::string_view name) {
    refresh();
    const auto it = m_index.find(folded(name));
    if (it == m_index.end()) {
        return false;
    }
    return std::any_of(it->second.begin(), it->second.end(),
                       [this](const Entry& entry) { return !isFolderEntry(entry); });
}

std::vector<std::string> Folder::list(std::string_view pattern) {
    refresh();
    std::vector<std::pair<std::string, std::string>> found;  // folded, as spelled
    for (const auto& [key, entries] : m_index) {
        for (const Entry& entry : entries) {
            if (matchesPattern(entry.name, pattern)) {
                found.emplace_back(key, entry.name);
            }
        }
    }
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
        insert(name);
    } else {
        erase(name);
    }
}

void Folder::caughtUp() {
    if (m_indexed) {
        takeStamp();
    }
}

void Folder::insert(const std::string& name) {
    std::vector<Entry>& entries = m_index[folded(name)];
    const auto at =
        std::lower_bound(entries.begin(), entries.end(), name,
                         [](const Entry& e, const std::string& n) { return e.name < n; });
    if (at == entries.end() || at->name != name) {
        entries.insert(at, Entry{name, DT_UNKNOWN});
    }
}

void Folder::erase(const std::string& name) {
    const auto it = m_index.find(folded(name));
    if (it != m_index.end()) {
        std::erase_if(it->second, [&](const Entry& e) { return e.name == name; });
        if (it->second.empty()) {
            m_index.erase(it);
        }
    }
}

void Folder::noteAdded(const std::string& name) {
    if (m_indexed) {
        insert(name);
        takeStamp();
    }
}

void Folder::noteRemoved(const std::string& name) {
    if (m_indexed) {
        erase(name);
        takeStamp();
    }
}

std::vector<std::string> namesOfInode(int folder, unsigned long long inode) {
    std::vector<std::string> names;
    UniqueFd listing(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listing) {
        return names;
    }
    const std::unique_ptr<DIR, DirCloser> dir(fdopendir(listing.get()));
    if (!dir) {
        return names;
    }
    listing.release();
    while (const dirent* entry = readdir(dir.get())) {
        const std::string_view name(entry->d_name);
        if (entry->d_ino == inode && name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    return names;
}

bool entryExistsAt(int folder, const std::string& name) {
    struct stat status {};
    return ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace pelliwick
