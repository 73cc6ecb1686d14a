/*
 * Turns inotify events on a folder into one answer about a single file name. The constructor sets
 * the watch, whose queue then fills by itself; wait() drains that queue before it blocks, so
 * changes queued between calls are found first.
 */
#include "watch/filechange.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "base/exceptions.h"
#include "base/pathterms.h"
#include "os/filesystem.h"

namespace pelliwick {

FileChange::FileChange(const std::string& path)
    : m_name(namePart(path)), m_inotify(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    const std::string above = folderPart(path);
    const std::string folder = resolvePath(above.empty() ? "./" : above);
    // A folder that cannot be made is told by the watch that cannot be set on it.
    static_cast<void>(forceDirectories(folder));
    constexpr std::uint32_t kChanges =
        IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF;
    if (!m_inotify ||
        inotify_add_watch(m_inotify.get(), folder.c_str(), kChanges | IN_ONLYDIR) < 0) {
        throw EInOutError(formatMessage("Cannot watch %s", folder));
    }
}

bool FileChange::wait(const StopSignal& stop) {
    // Holds at least one event with the longest name, 16 + 256 bytes; read() fails when the next
    // event does not fit.
    alignas(inotify_event) char buffer[4096];
    while (!stop.requested()) {
        for (;;) {
            const ssize_t got = ::read(m_inotify.get(), buffer, sizeof buffer);
            if (got <= 0) {
                break;
            }
            bool changed = false;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                // The kernel sends IN_IGNORED and IN_Q_OVERFLOW unasked; an overflow may have
                // swallowed the file's own event, so it counts as a change.
                const bool folderGone =
                    (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_Q_OVERFLOW)) !=
                    0;
                changed = changed || folderGone ||
                          (event->len > 0 && std::string_view(event->name) == m_name);
            }
            if (changed) {
                return true;
            }
        }
        pollfd waits[2] = {{m_inotify.get(), POLLIN, 0}, {stop.fd(), POLLIN, 0}};
        // An interrupted poll goes back to the stop check; any other failure ends the wait, as a
        // change unless a stop was requested.
        if (::poll(waits, 2, -1) < 0 && errno != EINTR) {
            return !stop.requested();
        }
    }
    return false;
}

}  // namespace pelliwick
