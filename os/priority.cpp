#include "os/priority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace pelliwick {

namespace {

// From linux/ioprio.h, which glibc does not wrap.
constexpr int kIoprioWhoProcess = 1;
constexpr int kIoprioClassIdle = 3;
constexpr int kIoprioClassShift = 13;

}  // namespace

bool lowerThreadPriority() {
    // PRIO_PROCESS with 0 names the calling thread on Linux, not the whole process.
    const int current = getpriority(PRIO_PROCESS, 0);
    const bool niced = setpriority(PRIO_PROCESS, 0, current < 10 ? 10 : current) == 0;
    const bool idle =
        syscall(SYS_ioprio_set, kIoprioWhoProcess, 0, kIoprioClassIdle << kIoprioClassShift) == 0;
    return niced && idle;
}

}  // namespace pelliwick
