// A folder of the test's own seen through bindfs, a FUSE file system, as games kept on a disk
// shared with Windows are seen through ntfs-3g or exfat-fuse: what such file systems do
// differently shows on any machine that can mount one. Unmounted when the object goes.
#pragma once

#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/tempdir.h"

namespace pelliwick::test {

class BindfsMount {
public:
    BindfsMount() {
        if (::geteuid() != 0) {
            m_missing = "mounting needs root";
        } else if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            m_missing = "there is no /dev/fuse";
        } else if (std::system("command -v bindfs >/dev/null 2>&1") != 0) {
            m_missing = "bindfs is not installed (make test installs it)";
        } else if (std::system(("bindfs --no-allow-other '" + m_backing.path() + "' '" +
                                m_mountPoint.path() + "' >/dev/null 2>&1")
                                   .c_str()) != 0) {
            m_missing = "bindfs could not mount";
        } else {
            m_mounted = true;
        }
    }
    ~BindfsMount() {
        if (m_mounted) {
            ::umount2(m_mountPoint.path().c_str(), MNT_DETACH);
        }
    }
    BindfsMount(const BindfsMount&) = delete;
    BindfsMount& operator=(const BindfsMount&) = delete;

    // Why no mount could be made; empty when it was.
    const std::string& missing() const { return m_missing; }
    // The folder as the FUSE file system shows it, ending in "/".
    const std::string& path() const { return m_mountPoint.path(); }

private:
    TempDir m_backing;
    TempDir m_mountPoint;
    std::string m_missing;
    bool m_mounted = false;
};

}  // namespace pelliwick::test
