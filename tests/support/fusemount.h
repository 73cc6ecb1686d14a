// A folder of the test's own seen through bindfs, a FUSE file system, as games kept on a disk
// shared with Windows are seen through ntfs-3g or exfat-fuse: what such file systems do
// differently shows on any machine that can mount one. Unmounted when the object goes, and with
// the test process however it ends (support/mountedfilesystem.h).
#pragma once

#include <string>

#include "support/mountedfilesystem.h"

namespace pelliwick::test {

class BindfsMount {
public:
    // Why no mount could be made; empty when it was.
    const std::string& missing() const { return m_mount.missing(); }
    // The folder as the FUSE file system shows it, ending in "/".
    const std::string& path() const { return m_mount.path(); }

private:
    MountedFileSystem m_mount{FileSystemKind::Bindfs};
};

}  // namespace pelliwick::test
