/*
 * Reduces a stat result to the fields two looks at a file are compared by, whether it was reached
 * by name or through an open descriptor.
 */
#include "os/fileidentity.h"

#include <fcntl.h>

namespace pelliwick {

FileIdentity FileIdentity::of(const struct stat& status) {
    return {static_cast<unsigned long long>(status.st_dev),
            static_cast<unsigned long long>(status.st_ino), static_cast<long long>(status.st_size),
            static_cast<long long>(status.st_mtim.tv_sec),
            static_cast<long long>(status.st_mtim.tv_nsec)};
}

// With followLinks false a link gives its own identity, even a dangling one; when followed, a
// dangling link gives nothing.
std::optional<FileIdentity> identityAt(int folder, const std::string& name, bool followLinks) {
    struct stat status {};
    if (::fstatat(folder, name.c_str(), &status, followLinks ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
        return std::nullopt;
    }
    return FileIdentity::of(status);
}

std::optional<FileIdentity> identityOf(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        return std::nullopt;
    }
    return FileIdentity::of(status);
}

}  // namespace pelliwick
