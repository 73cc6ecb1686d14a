#include "watch/holderwait.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace pelliwick {

namespace {

// In the child only what it needs may stay open: a copy of a descriptor that holds the lock (this
// process's own run on another thread) would keep the lock alive as long as the child waits for
// it, and a copy of another waiter's pipe would keep that waiter from hearing its own child end.
void closeAllBut(int a, int b) {
    const int low = std::min(a, b);
    const int high = std::max(a, b);
    if (low > 0) {
        close_range(0, static_cast<unsigned>(low - 1), 0);
    }
    if (high > low + 1) {
        close_range(static_cast<unsigned>(low + 1), static_cast<unsigned>(high - 1), 0);
    }
    close_range(static_cast<unsigned>(high + 1), ~0U, 0);
}

}  // namespace

HolderWait::HolderWait(const std::string& folder) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return;
    }
    m_readEnd = UniqueFd(ends[0]);
    UniqueFd writeEnd(ends[1]);
    UniqueFd folderFd(::open(folder.empty() ? "." : folder.c_str(),
                             O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK));
    if (!folderFd) {
        return;  // the write end closes here: the caller retries at once
    }
    const pid_t child = fork();
    if (child == 0) {
        // Only async-signal-safe calls from here: the parent may have other threads.
        closeAllBut(folderFd.get(), writeEnd.get());
        while (flock(folderFd.get(), LOCK_EX) != 0 && errno == EINTR) {
        }
        _exit(0);
    }
    m_child = child;
}

HolderWait::~HolderWait() {
    if (m_child > 0) {
        kill(m_child, SIGKILL);
        while (waitpid(m_child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

}  // namespace pelliwick
