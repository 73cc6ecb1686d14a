/*
 * Closes the owned descriptor at most once: release() sets m_fd to -1 before close runs, so a
 * second reset() or the destructor finds nothing left to close, even after close failed.
 */
#include "os/uniquefd.h"

#include <unistd.h>

#include <cerrno>

namespace pelliwick {

UniqueFd::~UniqueFd() {
    const int saved = errno;
    reset();
    errno = saved;
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        reset();
        m_fd = other.release();
    }
    return *this;
}

int UniqueFd::release() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

bool UniqueFd::reset() {
    if (m_fd < 0) {
        return true;
    }
    return ::close(release()) == 0;
}

}  // namespace pelliwick
