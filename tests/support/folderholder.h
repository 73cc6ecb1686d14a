// Another process that holds a folder's run lock until the object goes, as a second program
// converting the same screenshots would.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "os/folderlock.h"
#include "support/childprocess.h"

namespace pelliwick::test {

class OtherProcessHoldsFolder {
public:
    explicit OtherProcessHoldsFolder(const std::string& folder) {
        int toChild[2];
        int fromChild[2];
        // Close-on-exec, so that a program the test starts meanwhile keeps no end open.
        if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) {
            return;
        }
        const pid_t parent = getpid();
        m_child = fork();
        if (m_child == 0) {
            endWithParent(parent);
            close(toChild[1]);
            close(fromChild[0]);
            const FolderLock held(folder);
            const char state = held.state() == FolderLock::State::Held ? 'H' : 'x';
            (void)!write(fromChild[1], &state, 1);
            char go = 0;
            (void)!read(toChild[0], &go, 1);  // until the parent closes its end
            _exit(0);
        }
        close(toChild[0]);
        close(fromChild[1]);
        m_release = toChild[1];
        char state = 0;
        m_held = read(fromChild[0], &state, 1) == 1 && state == 'H';
        close(fromChild[0]);
    }
    ~OtherProcessHoldsFolder() {
        if (m_release >= 0) {
            close(m_release);
        }
        if (m_child > 0) {
            int status = 0;
            waitpid(m_child, &status, 0);
        }
    }
    OtherProcessHoldsFolder(const OtherProcessHoldsFolder&) = delete;
    OtherProcessHoldsFolder& operator=(const OtherProcessHoldsFolder&) = delete;

    // The other process took the lock (and holds it until this object goes).
    bool held() const { return m_held; }

private:
    pid_t m_child = -1;
    int m_release = -1;
    bool m_held = false;
};

}  // namespace pelliwick::test
