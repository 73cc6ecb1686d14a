#include "os/executable.h"

#include <filesystem>
#include <system_error>

namespace pelliwick {

std::string executablePath() {
    std::error_code error;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

}  // namespace pelliwick
