#include "os/folderlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "os/uniquefd.h"

namespace pelliwick {

namespace {

// The folders this process holds, with how many holders each has and the thread they are on.
// flock does not nest within a process (a second descriptor of the same folder conflicts with the
// first), so nesting is counted here, and the descriptor that holds the kernel's lock stays until
// the last holder goes. Only the holding thread nests: a run on another thread of this process
// works beside the holder, not after it, so it meets a busy folder as another process would.
using FolderId = std::pair<unsigned long long, unsigned long long>;

struct Holders {
    int count = 0;
    UniqueFd fd;
    std::thread::id thread;
};

std::mutex& heldMutex() {
    static std::mutex mutex;
    return mutex;
}

// A child made by fork inherits the table but not the holding: it starts afresh.
std::map<FolderId, Holders>& heldFolders() {
    static std::map<FolderId, Holders> held;
    static pid_t owner = 0;
    if (owner != getpid()) {
        held.clear();
        owner = getpid();
    }
    return held;
}

}  // namespace

FolderLock::FolderLock(const std::string& folder) {
    UniqueFd fd(::open(folder.empty() ? "." : folder.c_str(),
                       O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (!fd || fstat(fd.get(), &st) != 0) {
        return;
    }
    const FolderId id{st.st_dev, st.st_ino};
    const std::lock_guard guard(heldMutex());
    auto& held = heldFolders();
    if (auto it = held.find(id); it != held.end()) {
        if (it->second.thread != std::this_thread::get_id()) {
            m_state = State::Busy;
            return;
        }
        ++it->second.count;
    } else {
        int locked;
        do {
            locked = flock(fd.get(), LOCK_EX | LOCK_NB);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            m_state = errno == EWOULDBLOCK ? State::Busy : State::NoFolder;
            return;
        }
        held.emplace(id, Holders{1, std::move(fd), std::this_thread::get_id()});
    }
    m_device = id.first;
    m_inode = id.second;
    m_state = State::Held;
}

FolderLock::~FolderLock() {
    if (m_state != State::Held) {
        return;
    }
    const std::lock_guard guard(heldMutex());
    auto& held = heldFolders();
    const auto it = held.find({m_device, m_inode});
    if (it != held.end() && --it->second.count == 0) {
        held.erase(it);  // closing the descriptor lets the kernel's lock go
    }
}

}  // namespace pelliwick
