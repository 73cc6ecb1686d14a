// FolderLock: one worker on a folder at a time, across processes. An advisory lock (flock) on the
// folder itself, so every spelling and every link that reaches the folder meets the same lock, and
// the kernel lets it go when the holder ends, however it ends. The holding thread may take the lock
// again while it holds it (a run started from inside another's event pump works the list after
// it, never beside it); any other thread, in this process or another, finds the folder busy.
#pragma once

#include <string>

namespace pelliwick {

class FolderLock {
public:
    enum class State {
        Held,      // this holder owns the folder until it goes
        Busy,      // another process holds it
        NoFolder,  // nothing to lock: the folder is missing or cannot be opened
    };

    // Tries once, never waits. `folder` is a host path as it stands on disk.
    explicit FolderLock(const std::string& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    State state() const { return m_state; }

private:
    State m_state = State::NoFolder;
    unsigned long long m_device = 0;
    unsigned long long m_inode = 0;
};

}  // namespace pelliwick
