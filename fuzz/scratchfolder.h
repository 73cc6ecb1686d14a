// A folder of the fuzz targets' own for the files they feed to the code under test, in memory
// when the machine has /dev/shm (every release and conversion flushes; disks are slow), removed
// with everything in it when the target ends.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

namespace pelliwick::fuzz {

class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm/pelliwick-fuzz-XXXXXX"
                                                            : "/tmp/pelliwick-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            abort();
        }
        m_path = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return m_path; }
    std::string operator/(std::string_view name) const { return m_path + "/" + std::string(name); }

private:
    std::string m_path;
};

inline void writeWhole(const std::string& path, std::string_view content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

inline std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace pelliwick::fuzz
