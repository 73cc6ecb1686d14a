#include "os/folderlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "os/folder.h"
#include "os/uniquefd.h"

namespace pelliwick {

FolderLock::FolderLock(const std::string& folder) {
    lock(UniqueFd(::open(folder.empty() ? "." : folder.c_str(),
                         O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK)));
}

FolderLock::FolderLock(const Folder& folder) {
    // A description of its own: flock belongs to the open file description that takes it.
    if (folder.valid()) {
        lock(UniqueFd(::openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK)));
    }
}

void FolderLock::lock(UniqueFd fd) {
    if (!fd) {
        return;
    }
    int locked;
    do {
        // A lock belongs to the open description that takes it: a second one, in this process
        // too, conflicts with the first.
        locked = flock(fd.get(), LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        m_state = errno == EWOULDBLOCK ? State::Busy : State::NoFolder;
        return;
    }
    m_fd = std::move(fd);
    m_state = State::Held;
}

// Closing the descriptor lets the kernel's lock go.
FolderLock::~FolderLock() = default;

}  // namespace pelliwick
