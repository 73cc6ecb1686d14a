// Support for the fault tests: small file systems mounted for one test (skipped where mounting is
// not permitted), work run in a child process with a time limit and its peak memory measured,
// what a folder holds, and a run of the conversion over a FakeWindow.
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "os/filesystem.h"
#include "support/bitmapbuilder.h"
#include "support/childprocess.h"
#include "support/fakewindow.h"
#include "support/files.h"
#include "support/jpegtools.h"
#include "support/recordingobserver.h"
#include "support/sanitizer.h"
#include "support/tempdir.h"

namespace pelliwick::test {

// A tmpfs of the given size mounted on a fresh folder, read-only on request, gone with the object.
class SmallFileSystem {
public:
    explicit SmallFileSystem(const std::string& size) {
        char pattern[] = "/tmp/pelliwick-fs-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            return;
        }
        m_path = std::string(pattern) + "/";
        m_mounted = ::mount("tmpfs", pattern, "tmpfs", MS_NOSUID | MS_NODEV,
                            ("size=" + size + ",mode=0777").c_str()) == 0;
    }
    ~SmallFileSystem() {
        if (m_mounted) {
            ::umount2(m_path.c_str(), MNT_DETACH);
        }
        if (!m_path.empty()) {
            ::rmdir(m_path.c_str());
        }
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return m_mounted; }
    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + name; }
    // From now on nothing can be written here, not even by root.
    bool makeReadOnly() {
        return ::mount(nullptr, m_path.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    std::string m_path;
    bool m_mounted = false;
};

#define MOUNT_OR_SKIP(fs)                                                              \
    do {                                                                               \
        if (!(fs).mounted()) {                                                         \
            GTEST_SKIP() << "cannot mount a small file system here (needs root/caps)"; \
        }                                                                              \
    } while (false)

// What a piece of work run in a child process came to.
struct ChildResult {
    bool finished = false;  // exited on its own within the time limit
    std::string report;     // what the work returned, or the message of what it threw
    long peakGrowthKb = 0;  // how far the child's peak memory rose while it worked
};

inline long peakRssKb() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Runs `work` in a child process that is ended after `seconds`, so that a hang fails the test
// instead of holding up the whole program; what the child reports comes through a pipe.
inline ChildResult runInChild(const std::function<std::string()>& work, unsigned seconds = 60) {
    int channel[2];
    if (pipe2(channel, O_CLOEXEC) != 0) {
        return {};
    }
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
        endWithParent(parent);
        close(channel[0]);
        alarm(seconds);
        // A child starts with its parent's pages; only what the work adds counts.
        const long before = peakRssKb();
        std::string message;
        try {
            message = work();
        } catch (const std::exception& error) {
            message = error.what();
            if (message.empty()) {
                message = "(no message)";
            }
        }
        message = std::to_string(peakRssKb() - before) + "\n" + message;
        (void)!write(channel[1], message.data(), message.size());
        _exit(0);
    }
    close(channel[1]);
    ChildResult result;
    std::string report;
    char buffer[512];
    ssize_t got;
    while ((got = read(channel[0], buffer, sizeof buffer)) > 0) {
        report.append(buffer, static_cast<std::size_t>(got));
    }
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    result.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const std::size_t newline = report.find('\n');
    if (newline != std::string::npos) {
        result.peakGrowthKb = std::atol(report.substr(0, newline).c_str());
        result.report = report.substr(newline + 1);
    }
    return result;
}

// Every entry of a folder with its content (folders and others as a marker), for "nothing else
// changed" checks.
inline std::map<std::string, std::string> snapshot(const std::string& folder) {
    std::map<std::string, std::string> entries;
    for (const std::string& name : listMatching(folder, "*")) {
        struct stat st {};
        lstat((folder + name).c_str(), &st);
        entries[name] = S_ISREG(st.st_mode) ? readFile(folder + name) : "<not a file>";
    }
    return entries;
}

// The conversion run over a game folder at `game` (its bitmaps in game/system/); `onListed` runs
// between the listing and the first screenshot's turn.
inline std::vector<ScreenshotOutcome> runOver(FakeWindow& host,
                                              const std::function<void()>& onListed = {}) {
    RecordingObserver observer;
    observer.onListed = onListed;
    convertScreenshots(host.choices, &observer);
    return observer.outcomes;
}

}  // namespace pelliwick::test
