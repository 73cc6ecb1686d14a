// FolderLock: one worker on a folder at a time, across processes. An advisory lock (flock) on the
// folder itself, so every spelling and every link that reaches the folder meets the same lock, and
// the kernel lets it go when the holder ends, however it ends. While it is held, every other
// attempt finds the folder busy, from this process (any thread) or another.
#pragma once

#include <string>

#include "os/uniquefd.h"

namespace pelliwick {

class Folder;

class FolderLock {
public:
    enum class State {
        Held,      // this holder owns the folder until it goes
        Busy,      // another process holds it
        NoFolder,  // nothing to lock: the folder is missing or cannot be opened
    };

    // Tries once, never waits. `folder` is a host path as it stands on disk.
    explicit FolderLock(const std::string& folder);
    // The same for a folder already open.
    explicit FolderLock(const Folder& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    State state() const { return m_state; }

private:
    void lock(UniqueFd fd);

    State m_state = State::NoFolder;
    UniqueFd m_fd;  // the open description that holds the lock
};

}  // namespace pelliwick
