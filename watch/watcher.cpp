#include "watch/watcher.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>

#include "base/asciicase.h"
#include "base/exceptions.h"
#include "base/pathterms.h"
#include "os/filesystem.h"
#include "os/uniquefd.h"
#include "watch/holderwait.h"

namespace pelliwick {

namespace {

// A folder on the way to the screenshots coming, going or being replaced.
constexpr std::uint32_t kStructure = IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE |
                                     IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// A screenshot ready to be read: its writer closed it, or it was renamed in whole.
constexpr std::uint32_t kArrivals = IN_CLOSE_WRITE | IN_MOVED_TO;

constexpr const char* kBitmapPattern = "shot*.bmp";
constexpr const char* kPngPattern = "shot*.png";

enum class Role { Above, Game, System, Screenshots };

class BatchCounter : public RunObserver {
public:
    explicit BatchCounter(WatchObserver* next) : m_next(next) {}

    void bitmapHandled(const BitmapOutcome& outcome) override {
        switch (outcome.result) {
            case BitmapResult::Converted:
                ++batch.converted;
                break;
            case BitmapResult::Moved:
                ++batch.moved;
                break;
            case BitmapResult::Failed:
                ++batch.failed;
                break;
            case BitmapResult::Kept:
                ++batch.kept;
                break;
        }
        if (outcome.result == BitmapResult::Converted || outcome.result == BitmapResult::Moved) {
            batch.resultFolder = folderPart(outcome.target);
        }
        if (m_next != nullptr) {
            m_next->bitmapHandled(outcome);
        }
    }
    bool any() const { return batch.converted + batch.moved + batch.failed + batch.kept > 0; }

    WatchBatch batch;

private:
    WatchObserver* m_next;
};

class Watcher {
public:
    Watcher(ConversionHost& host, TBmpToJpeg& converter, const StopSignal& stop,
            WatchObserver* observer, unsigned jobs)
        : m_host(host),
          m_converter(converter),
          m_stop(stop),
          m_observer(observer),
          m_jobs(jobs),
          m_inotify(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (!m_inotify) {
            throw EInOutError(std::string("Cannot watch for new screenshots: ") +
                              std::strerror(errno));
        }
    }

    void run() {
        refuseFeedback();
        arm();
        pass();
        while (!m_stop.requested()) {
            pollfd fds[3] = {{m_inotify.get(), POLLIN, 0},
                             {m_stop.fd(), POLLIN, 0},
                             {m_holderWait ? m_holderWait->fd() : -1, POLLIN, 0}};
            if (poll(fds, 3, -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                throw EInOutError(std::string("Cannot wait for new screenshots: ") +
                                  std::strerror(errno));
            }
            if (m_stop.requested()) {
                break;
            }
            bool again = false;
            if (fds[2].revents != 0) {
                m_holderWait.reset();
                again = true;
            }
            if (fds[0].revents != 0) {
                again = readEvents() || again;
            }
            if (m_rearm) {
                arm();
                again = true;
            }
            // While another run holds the folder, its end is what starts the next pass.
            if (again && !m_holderWait) {
                pass();
            }
        }
    }

private:
    std::string gameFolder() const {
        return excludeTrailingDelimiter(resolvePath(m_host.gameDirectoryText()));
    }

    // Moving screenshots into the folder they are watched in would make each result a new
    // screenshot, moved again and again.
    void refuseFeedback() const {
        if (m_host.conversionMode() != ConversionMode::Move) {
            return;
        }
        const std::string system = resolvePath(gameFolder() + "/system");
        const std::string destination = resolvePath(m_host.destinationDirectoryText());
        if (sameFolder(destination, system) ||
            sameFolder(destination, resolvePath(system + "/screenshots"))) {
            throw EInOutError("Cannot watch while moving screenshots into the folder watched");
        }
    }

    void watch(const std::string& folder, std::uint32_t mask, Role role) {
        const int wd = inotify_add_watch(m_inotify.get(), folder.c_str(), mask);
        if (wd >= 0) {
            m_watches[wd] = role;
        }
    }

    // Watches the folders as they stand now. What changed between the old watches and the new
    // ones is found by the pass that always follows.
    void arm() {
        m_rearm = false;
        for (const auto& [wd, role] : m_watches) {
            inotify_rm_watch(m_inotify.get(), wd);
        }
        m_watches.clear();
        const std::string game = gameFolder();
        if (!folderExists(game)) {
            std::string above = game;
            do {
                above = parentFolder(above);
            } while (!above.empty() && !folderExists(above));
            watch(above.empty() ? "/" : above, kStructure, Role::Above);
            return;
        }
        watch(game, kStructure, Role::Game);
        const std::string system = resolvePath(game + "/system");
        if (!folderExists(system)) {
            return;
        }
        watch(system, kStructure | kArrivals, Role::System);
        const std::string screenshots = resolvePath(system + "/screenshots");
        if (folderExists(screenshots)) {
            watch(screenshots, kArrivals | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR,
                  Role::Screenshots);
        }
    }

    // Reads every queued event; true when a screenshot arrived. Sets m_rearm when the folders
    // on the way changed.
    bool readEvents() {
        bool arrived = false;
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t got = ::read(m_inotify.get(), buffer, sizeof buffer);
            if (got <= 0) {
                if (got < 0 && errno == EINTR) {
                    continue;
                }
                break;  // EAGAIN: drained
            }
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                arrived = judge(*event) || arrived;
            }
        }
        return arrived;
    }

    bool judge(const inotify_event& event) {
        if ((event.mask & IN_Q_OVERFLOW) != 0) {
            m_rearm = true;  // events were lost: look at everything again
            return true;
        }
        const auto it = m_watches.find(event.wd);
        if (it == m_watches.end()) {
            return false;  // a watch already given up
        }
        if ((event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) != 0) {
            m_rearm = true;
            return false;
        }
        const std::string name = event.len > 0 ? std::string(event.name) : std::string();
        const bool folder = (event.mask & IN_ISDIR) != 0;
        switch (it->second) {
            case Role::Above:
                m_rearm = m_rearm || folder;
                return false;
            case Role::Game:
                m_rearm = m_rearm || equalIgnoringCase(name, "system");
                return false;
            case Role::System:
                if (folder) {
                    m_rearm = m_rearm || equalIgnoringCase(name, "screenshots");
                    return false;
                }
                return (event.mask & kArrivals) != 0 && matchesPattern(name, kBitmapPattern);
            case Role::Screenshots:
                return !folder && (event.mask & kArrivals) != 0 &&
                       matchesPattern(name, kPngPattern);
        }
        return false;
    }

    // One conversion run over what is there now.
    void pass() {
        BatchCounter counter(m_observer);
        try {
            // A stop lets the screenshots in hand finish and begins no other.
            convertScreenshots(m_host, m_converter, &counter, RunOptions{m_jobs, &m_stop.runStop()});
        } catch (const EFolderBusy& busy) {
            if (m_observer != nullptr) {
                m_observer->waiting(busy.what());
            }
            m_holderWait = std::make_unique<HolderWait>(resolvePath(gameFolder() + "/system/"));
        }
        if (counter.any() && m_observer != nullptr) {
            m_observer->batchDone(counter.batch);
        }
    }

    ConversionHost& m_host;
    TBmpToJpeg& m_converter;
    const StopSignal& m_stop;
    WatchObserver* m_observer;
    unsigned m_jobs;
    UniqueFd m_inotify;
    std::map<int, Role> m_watches;
    bool m_rearm = false;
    std::unique_ptr<HolderWait> m_holderWait;
};

}  // namespace

void watchScreenshots(ConversionHost& host, TBmpToJpeg& converter, const StopSignal& stop,
                      WatchObserver* observer, unsigned jobs) {
    Watcher(host, converter, stop, observer, jobs).run();
}

}  // namespace pelliwick
