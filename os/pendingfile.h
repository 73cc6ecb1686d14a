// PendingFile: a new file that gets its name only once it is whole and on disk. Where the file
// system has unnamed files (O_TMPFILE) it has no name at all until then; elsewhere it waits under a
// hidden temporary name in the same folder, removed again if it never gets its own. Nobody sees it
// half made, a kill midway leaves nothing under the name, and naming it never takes the place of
// another file or writes through a link. It is made in, and named in, one folder opened once: a
// link swapped in for that folder's path meanwhile redirects nothing.
#pragma once

#include <cstddef>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "os/folder.h"
#include "os/uniquefd.h"

namespace pelliwick {

// Whether `name` has the form of the hidden name a pending file waits under.
bool isPendingFileName(std::string_view name);

// Removes from `folder` the pending files a killed process left under their hidden names: those
// that no process holds (a live pending file keeps a shared lock on itself from its making on).
// How many went.
std::size_t removeAbandonedPendingFiles(Folder& folder);

class PendingFile : public Folder::NewFile {
public:
    // Opens one in `folder`, with the permission bits `mode` less the umask; the folder keeps its
    // index right through every step (folder.h). The folder must stay open while the file is
    // pending. Check with valid(); errno tells why not.
    PendingFile(Folder& folder, unsigned mode);
    // The same in the folder at `folder` (a host path as it stands on disk; empty for the current
    // folder), opened once here.
    PendingFile(const std::string& folder, unsigned mode);
    ~PendingFile() override;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    bool valid() const { return static_cast<bool>(m_fd); }
    int fd() const { return m_fd.get(); }

    // Writes everything or fails (errno set).
    bool write(const void* data, std::size_t size);
    // Writes the whole regular file open for reading in `source`, from its start, keeps its
    // modification time, and makes the copy reach the disk. Each piece read is shown to `piece`,
    // if given, before it is written. False, with errno set, on the first failure.
    bool copyFrom(int source, const std::function<void(const void*, std::size_t)>& piece = {});
    // Gives the file `modified` as its last-write time, to the nanosecond as far as its file
    // system keeps it, and the time now as its last-access time, and reads it back: where the
    // file system keeps another (more than its two-second steps away), the folder learns it loses
    // times (Folder::losesTimes). Called after the last write, which would change it again. False
    // with errno set when the time could not be given at all.
    bool keepModificationTime(const struct timespec& modified);
    // Makes the content reach the disk; a file system that cannot flush counts as flushed.
    bool flush();
    // Gives the file the name `name` in its folder unless something stands there, a dangling link
    // included: then false with errno EEXIST, and another name may be tried. (Folder's
    // claimFreeName tries the numbered names itself.)
    bool claimName(const std::string& name);
    // Puts the file in the place of `name` in its folder at once (a rename over it): whoever opens
    // it sees the old file or the whole new one, never a mix. A link there is replaced, not
    // followed.
    bool replace(const std::string& name);
    // Closes the file once it has its name; false when the close reported an error.
    bool close();

    // The hidden name it waits under in its folder; empty when it has none (an unnamed file).
    const std::string& hiddenName() const { return m_temporary; }
    bool takeName(const std::string& name, const CopyWatch& watch,
                  Folder::Effects& effects) override;

private:
    friend class Folder;

    void open(unsigned mode);
    bool ensureTemporaryName();
    // exFAT's way: a new file made only where nothing stands, and this one copied into it.
    bool copyInto(const std::string& name, Folder::Effects& effects, const CopyWatch& watch);

    std::unique_ptr<Folder> m_ownFolder;  // when the folder was given by its path
    Folder* m_folder = nullptr;
    std::string m_temporary;  // its hidden name in the folder while it has one but not its own
    UniqueFd m_fd;
    bool m_named = false;
};

}  // namespace pelliwick
