/*
 * Scans /proc/meminfo line by line up to the MemAvailable entry and returns it in bytes, or
 * nothing when the file or that entry is absent.
 */
#include "os/memory.h"

#include <cstdio>
#include <cstring>

namespace pelliwick {

std::optional<std::uint64_t> availableMemory() {
    std::FILE* info = std::fopen("/proc/meminfo", "re");
    if (info == nullptr) {
        return std::nullopt;
    }
    char line[256];
    std::optional<std::uint64_t> found;
    while (std::fgets(line, sizeof line, info) != nullptr) {
        unsigned long long kb = 0;
        if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
            // The figure counts 1024-byte units: 2048 becomes 2097152.
            found = static_cast<std::uint64_t>(kb) * 1024;
            break;
        }
    }
    std::fclose(info);
    return found;
}

}  // namespace pelliwick
