#include "os/filesystem.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "base/asciicase.h"
#include "base/pathterms.h"
#include "os/fileidentity.h"
#include "os/folderlisting.h"

namespace pelliwick {

namespace {

// `name` with the case of every ASCII letter turned.
std::string otherCase(const std::string& name) {
    std::string turned = name;
    for (char& c : turned) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        } else if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return turned;
}

// The spelling on disk of `name` inside `folder`, or nothing. A name found as it is given is its
// spelling unless the file system finds names ignoring case itself (exFAT through FUSE), as its
// other case shows: then the folder is read, so that the path bears the spelling on disk. Through
// FUSE a second spelling would be a second path to the file, whose cached entries the kernel keeps
// apart: a file removed through one would still be seen for a while through the other.
std::optional<std::string> findEntry(const std::string& folder, const std::string& name) {
    if (name == "." || name == "..") {
        return name;
    }
    if (entryExists(folder + name)) {
        const std::string other = otherCase(name);
        if (other == name || !entryExists(folder + other)) {
            return name;
        }
    }
    std::optional<std::string> best;
    bool exact = false;
    forEachEntry(folder, [&](const FolderEntry& entry) {
        if (exact || !equalIgnoringCase(entry.name, name)) {
            return;
        }
        exact = entry.name == name;
        if (exact || !best || entry.name < *best) {
            best = std::string(entry.name);
        }
    });
    return best;
}

bool statResolved(std::string_view path, struct stat& st) {
    if (path.empty()) {
        return false;
    }
    return stat(resolvePath(path).c_str(), &st) == 0;
}

}  // namespace

bool entryExists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

bool isSymbolicLink(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// `result` is empty or ends in a delimiter whenever findEntry gets it, so folder and name can
// simply be joined. "/Games//foo/x" with only "/games" on disk gives "/games/foo/x".
std::string resolvePath(std::string_view path) {
    std::string result = (!path.empty() && path.front() == '/') ? "/" : "";
    std::size_t pos = 0;
    bool resolving = true;
    while (pos < path.size()) {
        const std::size_t slash = path.find('/', pos);
        const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        const std::string component(path.substr(pos, end - pos));
        if (!component.empty()) {
            if (resolving) {
                if (auto found = findEntry(result, component)) {
                    result += *found;
                } else {
                    // Below a missing component there is nothing to look up, so the rest is copied
                    // as spelled.
                    resolving = false;
                    result += component;
                }
            } else {
                result += component;
            }
            if (slash != std::string_view::npos) {
                result += '/';
            }
        }
        pos = end + 1;
    }
    return result;
}

bool fileExists(std::string_view path) {
    struct stat st {};
    if (statResolved(path, st)) {
        return !S_ISDIR(st.st_mode);
    }
    // A dangling link still occupies the name; a file created there would land elsewhere.
    return !path.empty() && isSymbolicLink(resolvePath(path));
}

bool folderExists(std::string_view path) {
    struct stat st {};
    return statResolved(path, st) && S_ISDIR(st.st_mode);
}

bool forceDirectories(std::string_view path) {
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    std::string collapsed;
    for (const char c : path) {
        if (c != '/' || collapsed.empty() || collapsed.back() != '/') {
            collapsed += c;
        }
    }
    const std::string folder = excludeTrailingDelimiter(collapsed);
    if (folder.empty() || folderExists(folder)) {
        return true;
    }
    const std::string parent = folderPart(folder);
    // A parent equal to the folder itself would make the recursion below endless.
    if (parent == folder) {
        return true;
    }
    if (!parent.empty() && !forceDirectories(parent)) {
        return false;
    }
    // Resolved only now that the parents exist, so the new folder lands in them under their
    // spelling on disk.
    const std::string target = resolvePath(folder);
    // Another process may have made the folder since the check above; that counts as success,
    // while a file under the name does not.
    return mkdir(target.c_str(), 0777) == 0 || (errno == EEXIST && folderExists(target));
}

// Goes back only to the latest star, letting it swallow one more character at each mismatch. With
// "*ab" against "abab" the star first takes nothing and the pattern runs out at n = 2; starN then
// moves on to 1 and to 2, where the match completes.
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
    forEachEntry(resolvePath(folder), [&](const FolderEntry& entry) {
        if (matchesPattern(entry.name, pattern)) {
            names.emplace_back(entry.name);
        }
    });
    // In the order the games' own file systems list names: byte order of the names folded to one
    // case, so that Shot0001 comes before Shot0002 whatever order they were written in.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const std::string foldedA = lowerAscii(a);
        const std::string foldedB = lowerAscii(b);
        return foldedA != foldedB ? foldedA < foldedB : a < b;
    });
    return names;
}

// `b` needs no folder check of its own: if it shares device and inode with `a`, it is one.
bool sameFolder(const std::string& a, const std::string& b) {
    struct stat first {};
    if (::stat(a.c_str(), &first) != 0 || !S_ISDIR(first.st_mode)) {
        return false;
    }
    const std::optional<FileIdentity> second = identityAt(AT_FDCWD, b, true);
    return second && FileIdentity::of(first).sameFile(*second);
}

}  // namespace pelliwick
