// ReplacementFile: new contents for a file, put in its place only once they are whole and on disk.
// They go into a PendingFile in the file's folder, opened once, which takes on the old file's
// permission bits and owner before a byte is written; replace() then renames it over the old file
// in one step. Whoever opens the name sees the old file or the whole new one, and a failure or a
// kill before the rename leaves the old file byte for byte with nothing beside it (but for the
// moment pendingfile.h tells of, when a kill can leave a hidden file). Only a regular file, or
// nothing, is replaced: a link under the name is neither written through nor replaced, nor is a
// folder, a device or a pipe.
// The owner is kept where the system lets us give the file to it (as root, or as the file's own
// user with one of our groups). Where it does not, the new file is ours and keeps the old
// permission bits but set-user-ID and set-group-ID, which were the old owner's to grant (cp -p does
// the same).
// Errors: false with errno set, as each member says; the old file stays as it was.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "os/folder.h"
#include "os/pendingfile.h"

namespace pelliwick {

class ReplacementFile {
public:
    // The new file for the one at `path` (a host path as it stands on disk), with the permission
    // bits and owner of the regular file standing there now, or those of any new file (0666 less
    // the umask) when nothing does. Check with valid(); errno says why not: ELOOP when a link
    // stands at `path`, EINVAL when something else but a regular file does, otherwise that of
    // opening the folder or making a file there (EACCES, EPERM or EROFS: the folder takes no new
    // file).
    explicit ReplacementFile(const std::string& path);

    bool valid() const { return m_file && m_file->valid(); }

    // Writes the bytes after those written before.
    bool write(const void* data, std::size_t size);
    // Gives the new file `modified` as its last-write time; called after the last write
    // (PendingFile::keepModificationTime).
    bool keepModificationTime(const struct timespec& modified);
    // Makes the new file, its bytes and its time, reach the disk, then puts it in the old one's
    // place with one rename. Refused with ELOOP or EINVAL when a link or something else but a
    // regular file was put under the name meanwhile.
    bool replace();
    // Makes the rename itself reach the disk; until then a crash may bring the old file back
    // (never a mix of both). A file system that cannot flush counts as flushed.
    bool flushFolder();

private:
    Folder m_folder;
    std::string m_name;
    std::optional<PendingFile> m_file;
};

}  // namespace pelliwick
