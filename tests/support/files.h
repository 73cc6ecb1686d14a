// Whole-file reads and writes for tests, and the few file facts they check.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>

namespace pelliwick::test {

// Replaces the file's content with `content`; throws std::runtime_error when it cannot.
inline void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

// The file's bytes; empty when it cannot be read.
inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Whether anything, a dangling link included, is at `path`.
inline bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Whether both paths lie on one file system (false when either cannot be examined).
inline bool onOneFileSystem(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev;
}

// The permission bits, or 0 when there is nothing at `path`.
inline unsigned fileMode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// The names of a folder's entries, hidden ones included, in order so that a test compares sets.
inline std::set<std::string> entryNames(const std::string& folder) {
    std::set<std::string> result;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        result.insert(entry.path().filename().string());
    }
    return result;
}

inline void setModificationTime(const std::string& path, std::int64_t seconds, long nanos = 0) {
    const struct timespec times[2] = {{static_cast<time_t>(seconds), nanos},
                                      {static_cast<time_t>(seconds), nanos}};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

inline std::int64_t modificationTime(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mtim.tv_sec;
}

// Every entry under `root` (itself included, links not followed), one a line in name order: its
// path below the root, then what lstat says of it that any change would move (inode, type and
// permissions, links, size, and the change and modification times to the nanosecond; not the
// access time, which reading moves). Two listings alike: nothing under the root was made,
// removed, renamed, written, or had its times or rights changed.
inline std::string treeListing(const std::string& root) {
    std::set<std::string> lines;
    const auto add = [&lines](const std::filesystem::path& path, const std::string& name) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            lines.insert(name + " (gone)");
            return;
        }
        lines.insert(name + " inode " + std::to_string(st.st_ino) + " mode " +
                     std::to_string(st.st_mode) + " links " + std::to_string(st.st_nlink) +
                     " size " + std::to_string(st.st_size) + " changed " +
                     std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec) +
                     " modified " + std::to_string(st.st_mtim.tv_sec) + "." +
                     std::to_string(st.st_mtim.tv_nsec));
    };
    add(root, ".");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        add(entry.path(), std::filesystem::relative(entry.path(), root).string());
    }
    std::string listing;
    for (const std::string& line : lines) {
        listing += line + "\n";
    }
    return listing;
}

}  // namespace pelliwick::test
