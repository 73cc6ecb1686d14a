// What a child that a test forks does before it becomes anything else: it ends with the test
// process, however that ends, and keeps none of the descriptors the test inherited. A failed or
// crashed test so leaves nothing running that holds its folders, or a pipe that ctest or whoever
// started ctest reads to its end.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace pelliwick::test {

// In a child just forked from `parent`, whose forking thread waits for it: the kernel kills the
// child when that thread ends. Async-signal-safe, as a child of a threaded process must be.
inline void endWithParent(pid_t parent) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) {  // the parent ended before the request took hold
        ::_exit(127);
    }
}

// Every descriptor above the standard three closes on exec: what the test inherited (ctest's
// log, a caller's output pipe at any number) does not live on in a program it starts.
inline void keepOnlyStandardDescriptors() {
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) {
        return;
    }
    const long last = ::sysconf(_SC_OPEN_MAX);  // a kernel without close_range's flag
    for (int fd = 3; fd < last; ++fd) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
}

}  // namespace pelliwick::test
