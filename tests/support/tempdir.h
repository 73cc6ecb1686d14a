// A temporary folder for one test, removed with everything in it when the object goes, with small
// helpers to lay out files, folders and links inside it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace pelliwick::test {

class TempDir {
public:
    // A fresh folder under `base` (the system's temporary folder when empty).
    explicit TempDir(const std::string& base = "") {
        const std::filesystem::path parent =
            base.empty() ? std::filesystem::temp_directory_path() : std::filesystem::path(base);
        std::string pattern = (parent / "pelliwick-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed in " + parent.string());
        }
        m_path = pattern + "/";
    }
    ~TempDir() {
        // A test may have taken its own rights away to provoke a failure; give them back first.
        std::error_code ignored;
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder's path, ending in "/", so that names can be joined to it as the window does.
    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& relative) const { return m_path + relative; }

    // Writes a file (creating its folders) with the exact bytes given; returns its path.
    std::string write(const std::string& relative, const std::string& content = "") const {
        const std::filesystem::path target = m_path + relative;
        std::filesystem::create_directories(target.parent_path());
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out << content;
        if (!out) {
            throw std::runtime_error("cannot write " + target.string());
        }
        return target.string();
    }
    // Makes a folder and the folders above it; returns its path.
    std::string folder(const std::string& relative) const {
        std::filesystem::create_directories(m_path + relative);
        return m_path + relative;
    }
    // Makes a link to a folder at `relative`, creating the folders above it.
    void link(const std::string& relative, const std::string& target) const {
        const std::filesystem::path at = m_path + relative;
        std::filesystem::create_directories(at.parent_path());
        std::filesystem::create_directory_symlink(target, at);
    }

private:
    std::string m_path;
};

}  // namespace pelliwick::test
