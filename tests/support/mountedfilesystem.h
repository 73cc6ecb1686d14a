// A writable empty folder on a real mount of a named kind, as players keep their games: NTFS
// through ntfs-3g and exFAT through exfat-fuse (a disk shared with Windows), a folder seen through
// bindfs (FUSE), and btrfs and XFS on images of their own. Each lacks something the program would
// rather have (unnamed files, a rename that refuses to replace, hard links, times set the usual
// way), and what the program does instead only runs where the file system really lacks it.
//
// The images (small sparse files) and mount points lie in a folder of this test process's own
// under the build tree, so that test programs that ctest runs side by side never share one. The
// mounts are made in a mount namespace private to the test process, so that the kernel takes them
// away with the process however it ends (killed by ctest's timeout, crashed); the FUSE daemons run
// in the foreground as children that die with the process, and loop devices clear themselves once
// nothing holds them. What a killed run left in the build tree is removed by the next one.
//
// Where no mount can be had (not root, no /dev/fuse or loop devices, a tool missing, the mount
// fails) missing() tells why in one line; MOUNTED_OR_SKIP skips the test with it, or fails it
// where CI=true, since CI runs as root on machines that have them all.
#pragma once

#include <fcntl.h>
#include <linux/loop.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "support/childprocess.h"

namespace pelliwick::test {

enum class FileSystemKind { Ntfs3g, Exfat, Bindfs, Btrfs, Xfs };

inline constexpr FileSystemKind kRealFileSystems[] = {FileSystemKind::Ntfs3g, FileSystemKind::Exfat,
                                                      FileSystemKind::Bindfs, FileSystemKind::Btrfs,
                                                      FileSystemKind::Xfs};

// Each kind as a person would name it, for messages, and as a test's name may hold it.
struct FileSystemNames {
    FileSystemKind kind;
    const char* name;
    const char* identifier;
};
inline constexpr FileSystemNames kFileSystemNames[] = {
    {FileSystemKind::Ntfs3g, "ntfs-3g", "Ntfs3g"},
    {FileSystemKind::Exfat, "exfat-fuse", "Exfat"},
    {FileSystemKind::Bindfs, "bindfs", "Bindfs"},
    {FileSystemKind::Btrfs, "btrfs", "Btrfs"},
    {FileSystemKind::Xfs, "xfs", "Xfs"}};

inline const FileSystemNames& namesOf(FileSystemKind kind) {
    for (const FileSystemNames& names : kFileSystemNames) {
        if (names.kind == kind) {
            return names;
        }
    }
    return kFileSystemNames[0];
}
inline const char* nameOf(FileSystemKind kind) {
    return namesOf(kind).name;
}
inline const char* identifierOf(FileSystemKind kind) {
    return namesOf(kind).identifier;
}

// CI runs as root on machines that can mount every kind: there a missing mount is a fault of the
// machine or of this fixture, not a reason to pass.
inline bool everyMountRequired() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

namespace mounting {

// The process's own mount namespace, entered once, before its first mount: from then on the
// mounts it and its children make are seen by no other process and vanish with the last of them.
// Empty when entered, why not otherwise. The calling thread and those it starts later are in it;
// the test thread makes every mount, so the programs it starts see them.
inline const std::string& privateNamespace() {
    static const std::string why = []() -> std::string {
        if (::unshare(CLONE_NEWNS) != 0) {
            return std::string("cannot have a mount namespace of its own (") +
                   std::strerror(errno) + ")";
        }
        // Nothing made here may reach the namespace it was copied from.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            return std::string("cannot make its mounts private (") + std::strerror(errno) + ")";
        }
        return "";
    }();
    return why;
}

inline bool toolInstalled(const std::string& tool) {
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs `args` in place of this process (a child just forked), found on PATH; ends it when it
// cannot be run.
[[noreturn]] inline void execOrEnd(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
}

// Runs a tool to its end with no output; true when it succeeded.
inline bool ranQuietly(const std::vector<std::string>& args) {
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        endWithParent(parent);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        keepOnlyStandardDescriptors();
        execOrEnd(args);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Starts a FUSE daemon in the foreground, ending with the test process; the id of the process to
// wait for, or -1. The daemon is the child of a small keeper of our own, in the same namespace:
// should the test process die, the keeper kills the daemon and waits for it before it ends. The
// daemon must not be the last process of the namespace: its going takes the mounts with it, and a
// fuseblk mount (exfat-fuse) asks its own daemon to finish on the way out, which the daemon, then
// ending, never answers; it would hang for ever, holding its loop device.
inline pid_t startDaemon(const std::vector<std::string>& args) {
    const pid_t parent = ::getpid();
    const pid_t keeper = ::fork();
    if (keeper != 0) {
        return keeper;
    }
    sigset_t awaited;
    sigemptyset(&awaited);
    sigaddset(&awaited, SIGUSR1);
    sigaddset(&awaited, SIGCHLD);
    sigset_t before;
    ::sigprocmask(SIG_BLOCK, &awaited, &before);
    ::prctl(PR_SET_PDEATHSIG, SIGUSR1);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    keepOnlyStandardDescriptors();
    const pid_t daemon = ::fork();
    if (daemon == 0) {
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
        endWithParent(::getppid());
        execOrEnd(args);
    }
    bool parentGone = ::getppid() != parent;  // gone before the request took hold
    for (;;) {
        int status = 0;
        if (daemon > 0 && ::waitpid(daemon, &status, WNOHANG) == daemon) {
            ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        }
        if (parentGone || daemon < 0) {
            if (daemon > 0) {
                ::kill(daemon, SIGKILL);
                ::waitpid(daemon, &status, 0);
            }
            ::_exit(127);
        }
        int signal = 0;
        ::sigwait(&awaited, &signal);
        parentGone = signal == SIGUSR1 || ::getppid() != parent;
    }
}

inline bool isMountPoint(const std::string& path) {
    struct stat here {};
    struct stat above {};
    return ::stat(path.c_str(), &here) == 0 && ::stat((path + "/..").c_str(), &above) == 0 &&
           here.st_dev != above.st_dev;
}

// The build tree's folder of mounts, with this process's own folder in it, made on first use
// after what killed runs left there is taken away. A run's folder is named by a lock file that
// its process holds for as long as it lives; whoever can take the lock knows the owner is gone.
// Taking a lock file and its folder, and clearing the dead, happen under the folder's own lock,
// so that a process starting beside another never clears the other's folder before it is held.
class RunFolder {
public:
    static RunFolder& current() {
        static RunFolder folder;
        return folder;
    }
    // Empty when it could not be made.
    const std::string& path() const { return m_path; }

private:
    RunFolder() {
        const std::string base = PELLIWICK_TEST_MOUNTS;
        std::error_code error;
        std::filesystem::create_directories(base, error);
        const int guard = ::open((base + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (guard < 0 || ::flock(guard, LOCK_EX) != 0) {
            if (guard >= 0) {
                ::close(guard);
            }
            return;
        }
        clearDead(base);
        std::string lock = base + "/run-XXXXXX.lock";
        m_lock = ::mkostemps(lock.data(), 5, O_CLOEXEC);
        if (m_lock >= 0 && ::flock(m_lock, LOCK_EX | LOCK_NB) == 0) {
            const std::string folder = lock.substr(0, lock.size() - 5);
            if (::mkdir(folder.c_str(), 0700) == 0) {
                m_path = folder + "/";
            }
        }
        ::close(guard);
    }
    // The process's mounts are gone with it; their images and folders stay for the next run.
    ~RunFolder() = default;

    static void clearDead(const std::string& base) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(base, error)) {
            const std::string name = entry.path().filename().string();
            if (!name.starts_with("run-") || !name.ends_with(".lock")) {
                continue;
            }
            const int fd = ::open(entry.path().c_str(), O_RDWR | O_CLOEXEC);
            if (fd < 0) {
                continue;
            }
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                std::error_code ignored;
                const std::string folder =
                    entry.path().string().substr(0, entry.path().string().size() - 5);
                // A mount of a dead process's namespace is no longer there to be removed through:
                // this is the folder's own content, images and empty mount points.
                if (!isMountPoint(folder)) {
                    std::filesystem::remove_all(folder, ignored);
                    ::unlink(entry.path().c_str());
                }
            }
            ::close(fd);
        }
    }

    std::string m_path;
    int m_lock = -1;
};

// A loop device attached to `image` that detaches itself once nothing holds it open any more: the
// descriptor returned holds it until the mount does. -1 with `why` set when none could be had.
inline int attachLoop(const std::string& image, std::string& why) {
    const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (control < 0) {
        why = "there is no /dev/loop-control";
        return -1;
    }
    const int backing = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
    int device = -1;
    // Another process may take the free device between the asking and the attaching.
    for (int attempt = 0; attempt < 64 && device < 0 && backing >= 0; ++attempt) {
        const int number = ::ioctl(control, LOOP_CTL_GET_FREE);
        if (number < 0) {
            why = std::string("no free loop device (") + std::strerror(errno) + ")";
            break;
        }
        const int fd = ::open(("/dev/loop" + std::to_string(number)).c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            why = "cannot open /dev/loop" + std::to_string(number);
            continue;
        }
        struct loop_config config {};
        config.fd = static_cast<unsigned>(backing);
        config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
        if (::ioctl(fd, LOOP_CONFIGURE, &config) == 0) {
            device = fd;
            break;
        }
        why = std::string("cannot attach a loop device (") + std::strerror(errno) + ")";
        ::close(fd);
    }
    if (backing >= 0) {
        ::close(backing);
    }
    ::close(control);
    return device;
}

inline std::string loopPath(int device) {
    struct loop_info64 info {};
    if (::ioctl(device, LOOP_GET_STATUS64, &info) != 0) {
        return "";
    }
    return "/dev/loop" + std::to_string(info.lo_number);
}

}  // namespace mounting

class MountedFileSystem {
public:
    explicit MountedFileSystem(FileSystemKind kind) : m_kind(kind) {
        m_missing = mount();
        if (!m_missing.empty()) {
            m_missing = std::string("no ") + nameOf(kind) + " mount: " + m_missing;
            unmount();
        }
    }
    ~MountedFileSystem() { unmount(); }
    MountedFileSystem(const MountedFileSystem&) = delete;
    MountedFileSystem& operator=(const MountedFileSystem&) = delete;

    // One of each kind for the whole test process, made on first use: for tests that work in
    // folders of their own on it (a TempDir under path()).
    static const MountedFileSystem& shared(FileSystemKind kind) {
        static std::map<FileSystemKind, std::unique_ptr<MountedFileSystem>> mounts;
        std::unique_ptr<MountedFileSystem>& mount = mounts[kind];
        if (!mount) {
            mount = std::make_unique<MountedFileSystem>(kind);
        }
        return *mount;
    }

    FileSystemKind kind() const { return m_kind; }
    bool mounted() const { return m_missing.empty(); }
    // Why no mount could be had, in one line; empty when it was.
    const std::string& missing() const { return m_missing; }
    // An empty folder on the mount, writable, ending in "/".
    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& relative) const { return m_path + relative; }

private:
    // Empty when mounted, why not otherwise.
    std::string mount() {
        using namespace mounting;
        if (::geteuid() != 0) {
            return "mounting needs root";
        }
        const bool fuse = m_kind == FileSystemKind::Ntfs3g || m_kind == FileSystemKind::Exfat ||
                          m_kind == FileSystemKind::Bindfs;
        if (fuse && ::access("/dev/fuse", R_OK | W_OK) != 0) {
            return "there is no /dev/fuse";
        }
        const std::vector<std::string> tools =
            m_kind == FileSystemKind::Ntfs3g ? std::vector<std::string>{"mkfs.ntfs", "ntfs-3g"}
            : m_kind == FileSystemKind::Exfat
                ? std::vector<std::string>{"mkfs.exfat", "mount.exfat-fuse"}
            : m_kind == FileSystemKind::Bindfs ? std::vector<std::string>{"bindfs"}
            : m_kind == FileSystemKind::Btrfs  ? std::vector<std::string>{"mkfs.btrfs"}
                                               : std::vector<std::string>{"mkfs.xfs"};
        for (const std::string& tool : tools) {
            if (!toolInstalled(tool)) {
                return tool + " is not installed (make test installs it)";
            }
        }
        if (const std::string& why = privateNamespace(); !why.empty()) {
            return why;
        }
        const std::string& run = RunFolder::current().path();
        if (run.empty()) {
            return std::string("cannot make a folder of its own under ") + PELLIWICK_TEST_MOUNTS;
        }
        std::string folder = run + identifierOf(m_kind) + "-XXXXXX";
        if (::mkdtemp(folder.data()) == nullptr) {
            return "cannot make a folder under " + run;
        }
        m_folder = folder + "/";
        m_point = m_folder + "mount";
        std::error_code error;
        std::filesystem::create_directories(m_point, error);
        if (error) {
            return "cannot make the mount point " + m_point;
        }
        if (m_kind == FileSystemKind::Bindfs) {
            const std::string backing = m_folder + "backing";
            std::filesystem::create_directories(backing, error);
            m_daemon = startDaemon({"bindfs", "-f", "--no-allow-other", backing, m_point});
        } else {
            const std::string image = m_folder + "image";
            // Small and sparse; XFS wants 300 MB at the least, btrfs about 110.
            const off_t size = m_kind == FileSystemKind::Xfs     ? 300L << 20
                               : m_kind == FileSystemKind::Btrfs ? 256L << 20
                                                                 : 128L << 20;
            const int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            const bool laid = fd >= 0 && ::ftruncate(fd, size) == 0;
            if (fd >= 0) {
                ::close(fd);
            }
            if (!laid) {
                return "cannot lay the image " + image;
            }
            const std::vector<std::string> make =
                m_kind == FileSystemKind::Ntfs3g
                    ? std::vector<std::string>{"mkfs.ntfs", "-Q", "-F", image}
                : m_kind == FileSystemKind::Exfat ? std::vector<std::string>{"mkfs.exfat", image}
                : m_kind == FileSystemKind::Btrfs
                    ? std::vector<std::string>{"mkfs.btrfs", "-q", image}
                    : std::vector<std::string>{"mkfs.xfs", "-q", image};
            if (!ranQuietly(make)) {
                return make[0] + " failed on " + image;
            }
            if (m_kind == FileSystemKind::Ntfs3g) {
                // ntfs-3g takes the image itself.
                m_daemon = startDaemon({"ntfs-3g", "-o", "no_detach", image, m_point});
            } else {
                std::string why;
                const int device = attachLoop(image, why);
                if (device < 0) {
                    return why;
                }
                const std::string path = loopPath(device);
                if (m_kind == FileSystemKind::Exfat) {
                    // exfat-fuse wants a block device; -d keeps it in the foreground.
                    m_daemon = startDaemon({"mount.exfat-fuse", "-d", path, m_point});
                    why = awaitMount();
                } else {
                    why =
                        ::mount(path.c_str(), m_point.c_str(),
                                m_kind == FileSystemKind::Btrfs ? "btrfs" : "xfs", 0, nullptr) == 0
                            ? ""
                            : "mount failed (" + std::string(std::strerror(errno)) + ")";
                    m_kernelMount = why.empty();
                }
                // From here the mount alone holds the device, and its end detaches it.
                ::close(device);
                if (!why.empty()) {
                    return why;
                }
            }
        }
        if (fuse && !m_mountedFuse) {
            if (const std::string why = awaitMount(); !why.empty()) {
                return why;
            }
        }
        m_path = m_point + "/test/";
        std::filesystem::create_directories(m_path, error);
        if (error) {
            return "cannot make a folder on it (" + error.message() + ")";
        }
        return "";
    }

    // Until the daemon's mount shows, or the daemon ends without one. The wait ends by itself on
    // a machine too loaded to mount within a minute, as a missing mount.
    std::string awaitMount() {
        if (m_daemon < 0) {
            return "cannot start the FUSE daemon";
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            if (mounting::isMountPoint(m_point)) {
                m_mountedFuse = true;
                return "";
            }
            int status = 0;
            if (::waitpid(m_daemon, &status, WNOHANG) == m_daemon) {
                m_daemon = -1;
                return "the FUSE daemon ended without mounting (status " +
                       std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return "the FUSE daemon did not mount within a minute";
    }

    void unmount() {
        // A child forked by a test that ends through exit() must not take its parent's mounts.
        if (::getpid() != m_owner) {
            return;
        }
        if (m_mountedFuse || m_kernelMount) {
            // A plain unmount lets a FUSE daemon write back what it holds and end by itself.
            if (::umount2(m_point.c_str(), 0) != 0) {
                ::umount2(m_point.c_str(), MNT_DETACH);
            }
            m_mountedFuse = m_kernelMount = false;
        }
        if (m_daemon > 0) {
            int status = 0;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (::waitpid(m_daemon, &status, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() > deadline) {
                    ::kill(m_daemon, SIGKILL);
                    ::waitpid(m_daemon, &status, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            m_daemon = -1;
        }
        if (!m_folder.empty() && !mounting::isMountPoint(m_point)) {
            std::error_code ignored;
            std::filesystem::remove_all(m_folder, ignored);
        }
    }

    FileSystemKind m_kind;
    pid_t m_owner = ::getpid();
    std::string m_missing;
    std::string m_folder;  // ours under the run's folder: image, mount point, bindfs's backing
    std::string m_point;
    std::string m_path;
    pid_t m_daemon = -1;
    bool m_mountedFuse = false;
    bool m_kernelMount = false;
};

// Skips the test with the reason in one line, or fails it where every mount is required.
#define MOUNTED_OR_SKIP(fs)                                        \
    do {                                                           \
        if (!(fs).mounted()) {                                     \
            if (::pelliwick::test::everyMountRequired()) {         \
                FAIL() << (fs).missing() << " (CI=true wants it)"; \
            }                                                      \
            GTEST_SKIP() << (fs).missing();                        \
        }                                                          \
    } while (false)

}  // namespace pelliwick::test
