// StopSignal: asks a watcher to stop, from any thread or from a signal handler. It is a descriptor
// as well as a flag, so that a watcher blocked in poll() wakes at once and an idle one needs no
// timer to notice.
#pragma once

#include <atomic>

#include "convert/conversionrun.h"
#include "os/uniquefd.h"

namespace pelliwick {

class StopSignal {
public:
    // Throws EInOutError when the kernel gives no descriptor.
    StopSignal();

    // Safe in a signal handler: a lock-free store and one write().
    void request() noexcept;
    bool requested() const noexcept { return m_requested.load(std::memory_order_acquire); }
    // Readable once a stop was requested.
    int fd() const { return m_fd.get(); }
    // The same request, as a conversion run takes it: the screenshots in hand are finished.
    const RunStop& runStop() const noexcept { return m_run; }

private:
    UniqueFd m_fd;
    RunStop m_run;
    std::atomic<bool> m_requested{false};
};

}  // namespace pelliwick
