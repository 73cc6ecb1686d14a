// FileIdentity: which file a name or a descriptor leads to, and whether it is still as it was.
// The device and inode tell the file; its size and last write tell whether its content may have
// changed. The change time is left out on purpose: renaming a file changes it, and a screenshot
// is renamed on its way out (see convert/commit.h), while what matters is that the bytes read are
// the bytes removed.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

namespace pelliwick {

struct FileIdentity {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    long long size = 0;
    long long modifiedSeconds = 0;
    long long modifiedNanoseconds = 0;

    static FileIdentity of(const struct stat& status);
    // The same file, whatever became of its content.
    bool sameFile(const FileIdentity& other) const {
        return device == other.device && inode == other.inode;
    }
    // The same file with the same size and last write.
    bool operator==(const FileIdentity&) const = default;
};

// The identity of what stands under `name` in the folder open in `folder` (AT_FDCWD for a path),
// links followed or not; nothing when nothing can be looked at there (errno says why).
std::optional<FileIdentity> identityAt(int folder, const std::string& name, bool followLinks);
// The identity of the file open in `fd`.
std::optional<FileIdentity> identityOf(int fd);

}  // namespace pelliwick
