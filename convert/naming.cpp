#include "convert/naming.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "os/filesystem.h"

namespace pelliwick {

bool isTaken(const std::string& path) {
    return fileExists(path);
}

std::string timestampName(const std::string& path, const Clock& clock) {
    const std::optional<DosDateTime> date = fileDate(path, clock);
    if (!date) {
        return std::string();
    }
    char text[32];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d_%02d%02d%02d", date->month, date->day,
                  date->year, date->hour, date->minute, date->second);
    return text;
}

std::string uniqueFileName(const std::string& path,
                           const std::function<bool(const std::string&)>& taken, PathStyle style) {
    const std::string stem = folderPart(path, style) + baseName(path, style) + "_";
    const std::string ext = extension(path, style);
    for (std::uint64_t n = 1;; ++n) {
        std::string candidate = stem + std::to_string(n) + ext;
        if (!taken(candidate)) {
            return candidate;
        }
    }
}

std::optional<std::string> claimFreeName(const std::string& path,
                                         const std::function<bool(const std::string&)>& claim) {
    constexpr int kLostRaces = 100;
    const std::string stem = folderPart(path) + baseName(path) + "_";
    const std::string ext = extension(path);
    int lost = 0;
    std::string candidate = path;
    for (std::uint64_t n = 1;; ++n) {
        if (!isTaken(candidate)) {
            if (claim(candidate)) {
                return candidate;
            }
            if (errno != EEXIST || ++lost > kLostRaces) {
                return std::nullopt;
            }
        }
        candidate = stem + std::to_string(n) + ext;
    }
}

}  // namespace pelliwick
