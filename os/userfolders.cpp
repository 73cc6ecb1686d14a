/*
 * Finds the user's home folder, from the environment first and the password database second, and
 * puts it in place of a leading "~" in a path.
 */
#include "os/userfolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace pelliwick {

std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        return home;
    }
    // sysconf gives -1 when the system states no size, which would be no use as a buffer length.
    const long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r returns 0 also when the user has no entry; only `found` tells.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir) {
        return found->pw_dir;
    }
    return {};
}

std::string withHomeExpanded(std::string_view path) {
    if (!path.starts_with('~') || (path.size() > 1 && path[1] != '/')) {
        return std::string(path);
    }
    std::string home = homeFolder();
    if (home.empty()) {
        return std::string(path);
    }
    // The home folder "/" followed by "/x" would double its delimiter.
    if (path.size() > 1 && home.ends_with('/')) {
        home.pop_back();
    }
    return home + std::string(path.substr(1));
}

}  // namespace pelliwick
