#include "os/executable.h"

#include <filesystem>
#include <system_error>

namespace pelliwick {

std::string executablePath() {
    std::error_code error;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

std::string startedByPath(std::string_view argv0, std::string_view currentFolder) {
    if (argv0.find('/') == std::string_view::npos) {
        return {};
    }
    std::string joined;
    if (argv0.front() != '/') {
        if (currentFolder.empty()) {
            return {};
        }
        joined = std::string(currentFolder) + '/';
    }
    joined += argv0;
    // ".." stays: across a linked folder only the kernel knows where it leads. "." is only
    // dropped because a folder ending in "/./" reads to the probes as a folder named ".".
    std::string path;
    std::size_t pos = 0;
    while (pos < joined.size()) {
        std::size_t end = joined.find('/', pos);
        if (end == std::string::npos) {
            end = joined.size();
        }
        const std::string_view part = std::string_view(joined).substr(pos, end - pos);
        if (!part.empty() && part != ".") {
            path += '/';
            path += part;
        }
        pos = end + 1;
    }
    return path.empty() ? "/" : path;
}

}  // namespace pelliwick
