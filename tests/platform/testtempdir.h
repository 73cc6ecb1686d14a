// A temporary folder for one test, removed with everything in it afterwards, and small helpers
// to lay out files in it.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace pelliwick::test {

// Owns the folder it makes: the constructor creates it and the destructor deletes the whole tree.
// Copying is off because the copy's destructor would delete the folder while the other object
// still used it.
class TempDir {
public:
    explicit TempDir(const std::string& base = "/tmp") {
        // mkdtemp overwrites the six X's in place, so they must end a writable string; the closing
        // slash can only be added afterwards.
        std::string pattern = base + "/pelliwick-test-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed in " + base);
        }
        m_path = pattern + "/";
    }
    ~TempDir() {
        // With an error code, remove_all reports a failure there rather than throwing out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder's path, ending in "/".
    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + name; }

private:
    std::string m_path;
};

inline void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool exists(const std::string& path) {
    // lstat looks at the link itself, so a dangling symbolic link counts as existing.
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

inline void setModificationTime(const std::string& path, std::int64_t seconds, long nanos = 0) {
    const struct timespec times[2] = {{static_cast<time_t>(seconds), nanos},
                                      {static_cast<time_t>(seconds), nanos}};
    // For a symbolic link this changes the link's own times, not its target's.
    utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

inline std::int64_t modificationTime(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mtim.tv_sec;
}

}  // namespace pelliwick::test
