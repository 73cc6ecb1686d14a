#include "watch/stopsignal.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "base/exceptions.h"

namespace pelliwick {

static_assert(std::atomic<bool>::is_always_lock_free, "request() runs in signal handlers");

StopSignal::StopSignal() : m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (!m_fd) {
        throw EInOutError("Cannot create a stop signal");
    }
}

void StopSignal::request() noexcept {
    m_run.request();
    m_requested.store(true, std::memory_order_release);
    const std::uint64_t one = 1;
    // The counter only grows; a full one is readable already, which is all a waiter looks at.
    [[maybe_unused]] const ssize_t written = ::write(m_fd.get(), &one, sizeof one);
}

}  // namespace pelliwick
