#include "watch/watcher.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>
#include <map>
#include <memory>

#include "base/asciicase.h"
#include "base/exceptions.h"
#include "base/pathterms.h"
#include "convert/screenshotplaces.h"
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
// A name coming or going, which the folder's index follows.
constexpr std::uint32_t kNameAdded = IN_CREATE | IN_MOVED_TO;
constexpr std::uint32_t kNameRemoved = IN_DELETE | IN_MOVED_FROM;

enum class Role { Above, Game, System, Screenshots };

bool noRoom(int err) {
    return err == ENOSPC || err == EDQUOT;
}

class Watcher {
public:
    Watcher(const Choices& choices, const StopSignal& stop, WatchObserver* observer, unsigned jobs)
        : m_choices(preparedForRun(choices)),
          m_stop(stop),
          m_observer(observer),
          m_jobs(jobs),
          m_inotify(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
          m_timer(timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC)) {
        if (!m_inotify || !m_timer) {
            throw EInOutError(std::string("Cannot watch for new screenshots: ") +
                              std::strerror(errno));
        }
    }

    // The journal the passes shared goes with the watch.
    ~Watcher() { m_folders.close(); }

    void run() {
        refuseHarmfulChoices(m_choices);
        arm();
        pass(true);
        while (!m_stop.requested()) {
            armTimer();
            pollfd fds[4] = {{m_inotify.get(), POLLIN, 0},
                             {m_stop.fd(), POLLIN, 0},
                             {m_holderWait ? m_holderWait->fd() : -1, POLLIN, 0},
                             {m_timer.get(), POLLIN, 0}};
            if (poll(fds, 4, -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                throw EInOutError(std::string("Cannot wait for new screenshots: ") +
                                  std::strerror(errno));
            }
            if (m_stop.requested()) {
                break;
            }
            bool roomMayBeBack = false;
            if (fds[2].revents != 0) {
                m_holderWait.reset();
                m_everything = true;
            }
            if (fds[0].revents != 0) {
                readEvents();
                roomMayBeBack = !m_arrivals.empty();
            }
            if (fds[3].revents != 0) {
                roomMayBeBack = timerDue() || roomMayBeBack;
            }
            if (m_rearm) {
                arm();
                m_everything = true;
            }
            // While another run holds the folder, its end is what starts the next pass.
            if (m_holderWait) {
                continue;
            }
            if (m_full) {
                if (!roomMayBeBack || !roomAgain()) {
                    m_arrivals.clear();  // the pass that follows the room looks at everything
                    continue;
                }
                m_full = false;
                m_everything = true;
            }
            if (m_everything || !m_arrivals.empty()) {
                pass(m_everything);
            }
        }
    }

private:
    // Tells the run's outcomes on to the observer, counts the pass, notes the screenshots to look
    // at again, and takes a full folder in hand.
    class PassObserver : public RunObserver {
    public:
        PassObserver(Watcher& watcher, RunStop& passStop)
            : m_watcher(watcher), m_passStop(passStop) {}

        void screenshotHandled(const ScreenshotOutcome& outcome) override {
            m_watcher.notePassOver(outcome);
            bool fillsUp = false;
            if (outcome.result != ScreenshotResult::Converted &&
                outcome.result != ScreenshotResult::Moved && noRoom(outcome.errorNumber)) {
                // Said once; the rest of the pass, and what comes, waits for room.
                m_passStop.request();
                if (m_watcher.m_full) {
                    return;
                }
                fillsUp = true;
            }
            m_watcher.noteLookAgain(outcome);
            batch.count(outcome);
            if (m_watcher.m_observer != nullptr) {
                m_watcher.m_observer->screenshotHandled(outcome);
            }
            // After the screenshot it is about, so that the one that found no room is told first.
            if (fillsUp) {
                m_watcher.becameFull(outcome);
            }
        }

        void noticed(const std::string& text) override {
            if (m_watcher.m_observer != nullptr) {
                m_watcher.m_observer->noticed(text);
            }
        }

        RunSummary batch;

    private:
        Watcher& m_watcher;
        RunStop& m_passStop;
    };

    std::string gameFolder() const {
        return excludeTrailingDelimiter(resolvePath(m_choices.gameDirectory));
    }

    void watch(const std::string& folder, std::uint32_t mask, Role role) {
        const int wd = inotify_add_watch(m_inotify.get(), folder.c_str(), mask);
        if (wd >= 0) {
            m_watches[wd] = role;
        }
    }

    // Watches the folders as they stand now. What changed between the old watches and the new
    // ones is found by the pass over everything that always follows.
    void arm() {
        m_rearm = false;
        for (const auto& [wd, role] : m_watches) {
            inotify_rm_watch(m_inotify.get(), wd);
        }
        m_watches.clear();
        m_systemWatched.reset();
        m_screenshotsWatched.reset();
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
        const std::string system = resolvePath(systemFolderPath(game));
        if (!folderExists(system)) {
            return;
        }
        watch(system, kStructure | kArrivals, Role::System);
        m_systemWatched = identityAt(AT_FDCWD, system, true);
        const std::string screenshots = resolvePath(system + "/" + kScreenshotsFolderName);
        if (folderExists(screenshots)) {
            watch(
                screenshots,
                kArrivals | kNameAdded | kNameRemoved | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR,
                Role::Screenshots);
            m_screenshotsWatched = identityAt(AT_FDCWD, screenshots, true);
        }
    }

    // The run's folder for a role, when it is the very folder watched: its index follows the
    // events.
    Folder* indexedFolder(Role role) {
        if (!m_opened) {
            return nullptr;
        }
        ScreenshotFolders& folders = m_folders.screenshots();
        Folder& folder = role == Role::System ? folders.system : folders.screenshots;
        const std::optional<FileIdentity>& watched =
            role == Role::System ? m_systemWatched : m_screenshotsWatched;
        return folder.valid() && watched && folder.identity().sameFile(*watched) ? &folder
                                                                                 : nullptr;
    }

    // Reads every queued event: arrivals are noted for the next pass, names coming and going are
    // kept in the folders' indexes, and m_rearm is set when the folders on the way changed.
    void readEvents() {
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
                judge(*event);
            }
        }
        for (const Role role : {Role::System, Role::Screenshots}) {
            if (Folder* folder = indexedFolder(role)) {
                folder->caughtUp();
            }
        }
    }

    void judge(const inotify_event& event) {
        if ((event.mask & IN_Q_OVERFLOW) != 0) {
            // Events were lost: everything is looked at again, the folders read afresh.
            m_rearm = true;
            for (const Role role : {Role::System, Role::Screenshots}) {
                if (Folder* folder = indexedFolder(role)) {
                    folder->forget();
                }
            }
            return;
        }
        const auto it = m_watches.find(event.wd);
        if (it == m_watches.end()) {
            return;  // a watch already given up
        }
        if ((event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) != 0) {
            m_rearm = true;
            return;
        }
        const std::string name = event.len > 0 ? std::string(event.name) : std::string();
        const bool folder = (event.mask & IN_ISDIR) != 0;
        const Role role = it->second;
        switch (role) {
            case Role::Above:
                m_rearm = m_rearm || folder;
                return;
            case Role::Game:
                m_rearm = m_rearm || equalIgnoringCase(name, kSystemFolderName);
                return;
            case Role::System:
            case Role::Screenshots:
                break;
        }
        if (Folder* indexed = indexedFolder(role); indexed != nullptr && !name.empty()) {
            if ((event.mask & kNameAdded) != 0) {
                indexed->seen(name, true);
            } else if ((event.mask & kNameRemoved) != 0) {
                indexed->seen(name, false);
            }
        }
        if (folder) {
            m_rearm = m_rearm ||
                      (role == Role::System && equalIgnoringCase(name, kScreenshotsFolderName));
            return;
        }
        const ScreenshotPlace place =
            role == Role::System ? ScreenshotPlace::System : ScreenshotPlace::Screenshots;
        if (!isScreenshotName(place, name)) {
            return;
        }
        if ((event.mask & (kArrivals | kNameRemoved)) != 0) {
            // Written or put there anew, it is tried again whatever its identity says; gone, it
            // needs no mark. In any letter case, as the run finds it.
            std::erase_if(m_passOver, [&](const auto& passed) {
                return passed.first.first == place && equalIgnoringCase(passed.first.second, name);
            });
        }
        if ((event.mask & kArrivals) != 0) {
            m_arrivals.push_back({place, name});
        }
    }

    // The screenshot an outcome is about, from its path as it stood on disk.
    ListedScreenshot listedOf(const std::string& source) {
        const std::string folder = folderPart(source);
        ScreenshotFolders& folders = m_folders.screenshots();
        const ScreenshotPlace place =
            folders.screenshots.valid() && folder == folders.screenshots.path()
                ? ScreenshotPlace::Screenshots
                : ScreenshotPlace::System;
        return {place, namePart(source)};
    }

    void noteLookAgain(const ScreenshotOutcome& outcome) {
        if (outcome.lookAgainAt == 0) {
            m_lookAgain.erase(outcome.source);
            return;
        }
        m_lookAgain[outcome.source] = {listedOf(outcome.source), outcome.lookAgainAt};
    }

    // A screenshot that failed of itself is passed over as it was read (watcher.h); any other
    // outcome takes its mark off.
    void notePassOver(const ScreenshotOutcome& outcome) {
        const ListedScreenshot listed = listedOf(outcome.source);
        const std::pair<ScreenshotPlace, std::string> key{listed.place, listed.name};
        if (outcome.result == ScreenshotResult::Failed && outcome.errorNumber == 0 &&
            outcome.read) {
            m_passOver[key] = *outcome.read;
        } else {
            m_passOver.erase(key);
        }
    }

    void becameFull(const ScreenshotOutcome& outcome) {
        m_full = true;
        m_roomCheckAt = std::time(nullptr) + kRoomCheckSeconds;
        // As much room as the screenshot that did not fit: its converted result takes less, a move
        // as much.
        struct stat status {};
        m_roomNeeded = ::stat(outcome.source.c_str(), &status) == 0
                           ? static_cast<unsigned long long>(status.st_size)
                           : 1;
        if (m_observer != nullptr) {
            m_observer->destinationFull(folderPart(outcome.target));
        }
    }

    // Whether the folder the results go to has room again for what did not fit.
    bool roomAgain() {
        Folder& results = m_choices.mode == ConversionMode::Here ? m_folders.screenshots().system
                                                                 : m_folders.destination();
        struct statvfs status {};
        if (!results.valid() || fstatvfs(results.fd(), &status) != 0) {
            return true;  // the pass finds out
        }
        return static_cast<unsigned long long>(status.f_bavail) * status.f_frsize >= m_roomNeeded;
    }

    // The earliest moment the timer has to wake for: a screenshot to look at again, or a full
    // folder to look at for room.
    void armTimer() {
        std::time_t at = std::numeric_limits<std::time_t>::max();
        for (const auto& [path, waiting] : m_lookAgain) {
            at = std::min(at, waiting.second);
        }
        if (m_full) {
            at = std::min(at, m_roomCheckAt);
        }
        itimerspec when{};
        if (at != std::numeric_limits<std::time_t>::max()) {
            when.it_value.tv_sec = std::max<std::time_t>(at, 1);
        }
        timerfd_settime(m_timer.get(), TFD_TIMER_ABSTIME, &when, nullptr);
    }

    // The timer fired: the screenshots whose time has come join the next pass. True when a full
    // folder is due to be looked at for room.
    bool timerDue() {
        std::uint64_t expirations = 0;
        static_cast<void>(::read(m_timer.get(), &expirations, sizeof expirations));
        const std::time_t now = std::time(nullptr);
        for (auto it = m_lookAgain.begin(); it != m_lookAgain.end();) {
            if (it->second.second <= now) {
                m_arrivals.push_back(it->second.first);
                it = m_lookAgain.erase(it);
            } else {
                ++it;
            }
        }
        if (m_full && now >= m_roomCheckAt) {
            m_roomCheckAt = now + kRoomCheckSeconds;
            return true;
        }
        return !m_arrivals.empty();
    }

    // One conversion run over the screenshots that arrived, or over everything.
    void pass(bool everything) {
        RunStop passStop(&m_stop.runStop());
        PassObserver observer(*this, passStop);
        std::vector<ListedScreenshot> only;
        only.swap(m_arrivals);
        // In the order a listing gives: bitmaps first, each kind in name order.
        std::sort(only.begin(), only.end(),
                  [](const ListedScreenshot& a, const ListedScreenshot& b) {
                      if (a.place != b.place) {
                          return a.place == ScreenshotPlace::System;
                      }
                      const std::string foldedA = lowerAscii(a.name);
                      const std::string foldedB = lowerAscii(b.name);
                      return foldedA != foldedB ? foldedA < foldedB : a.name < b.name;
                  });
        m_everything = false;
        try {
            // A stop lets the screenshots in hand finish and begins no other.
            convertScreenshots(m_choices, &observer,
                               RunOptions{.jobs = m_jobs,
                                          .stop = &passStop,
                                          .folders = &m_folders,
                                          .only = everything ? nullptr : &only,
                                          .passOver = &m_passOver});
            m_opened = true;
        } catch (const EFolderBusy& busy) {
            m_opened = true;
            if (m_observer != nullptr) {
                m_observer->waiting(busy.what());
            }
            m_holderWait =
                std::make_unique<HolderWait>(resolvePath(systemFolderPath(gameFolder()) + "/"));
            // The other run may have handled some of them; everything is looked at after it.
            m_everything = true;
        }
        if (observer.batch.any() && m_observer != nullptr) {
            m_observer->batchDone(observer.batch);
        }
    }

    const Choices m_choices;
    const StopSignal& m_stop;
    WatchObserver* m_observer;
    unsigned m_jobs;
    UniqueFd m_inotify;
    UniqueFd m_timer;
    std::map<int, Role> m_watches;
    std::optional<FileIdentity> m_systemWatched;
    std::optional<FileIdentity> m_screenshotsWatched;
    bool m_rearm = false;
    bool m_everything = false;
    std::vector<ListedScreenshot> m_arrivals;
    // Screenshots short of their whole, by path: where they are and when to look again.
    std::map<std::string, std::pair<ListedScreenshot, std::time_t>> m_lookAgain;
    // Screenshots that failed of themselves, as they were when they failed; kept for this watch
    // alone, so that the next one tries them again.
    PassOver m_passOver;
    RunFolders m_folders;
    bool m_opened = false;  // m_folders has been opened by a pass
    bool m_full = false;
    unsigned long long m_roomNeeded = 1;
    std::time_t m_roomCheckAt = 0;
    std::unique_ptr<HolderWait> m_holderWait;
};

}  // namespace

void watchScreenshots(const Choices& choices, const StopSignal& stop, WatchObserver* observer,
                      unsigned jobs) {
    Watcher(choices, stop, observer, jobs).run();
}

}  // namespace pelliwick
