// HolderWait: learns, without polling, when whoever holds a folder's run lock lets it go.
// flock() has no notification, and a blocking flock() in a thread cannot be called off; so a
// small child process blocks in flock() on the folder and exits as soon as it gets the lock (at
// once giving it back). Its end closes a pipe whose other end the caller waits on with poll().
// Going away kills the child, so a wait is called off at any moment.
#pragma once

#include <sys/types.h>

#include <string>

#include "os/uniquefd.h"

namespace pelliwick {

class HolderWait {
public:
    // Starts waiting on the folder (a host path as it stands on disk). When the folder cannot be
    // opened or no child can be made, fd() is readable at once, so the caller simply tries again.
    explicit HolderWait(const std::string& folder);
    ~HolderWait();
    HolderWait(const HolderWait&) = delete;
    HolderWait& operator=(const HolderWait&) = delete;

    // Readable (end of file) once the holder has gone.
    int fd() const { return m_readEnd.get(); }

private:
    UniqueFd m_readEnd;
    pid_t m_child = -1;
};

}  // namespace pelliwick
