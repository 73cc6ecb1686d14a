#include "picture/encoderprocess.h"

#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include "base/exceptions.h"
#include "os/executable.h"
#include "os/fileops.h"
#include "os/uniquefd.h"
#include "picture/memorybudget.h"
#include "picture/wholepicture.h"

extern char** environ;

namespace pelliwick {

namespace {

// The address space the helper may take for a picture beyond what it has mapped: twice its
// picture's estimate, a stack and the like for each thread, and a gigabyte. The estimate is of
// what the process keeps resident; the libraries reserve much more than they touch, and how much
// follows the picture's shape more than its size: JPEG XL maps 160 MB for a 1920 × 1080
// screenshot on one thread (290 MB on 15) but 880 MB for a picture of 262144 × 1
// (bench/helper-address-space.sh).
constexpr std::uint64_t kHelperBaseAddressSpace = std::uint64_t{1} << 30;
constexpr std::uint64_t kHelperAddressSpacePerThread = std::uint64_t{16} << 20;
// Some forty times what the slowest encoder, AVIF at 16384 × 16384, took a pixel on one thread.
constexpr std::uint64_t kCpuSecondsAtLeast = 120;
constexpr std::uint64_t kPixelsPerCpuSecond = 50'000;

std::string name(OutputFormat format) {
    return std::string(formatName(format));
}

// The helper beside this program (the build tree), where the package puts it from the program's
// folder, or where this build installs it (a copy of the program elsewhere); empty when none is.
const std::string& helperProgram() {
    static std::once_flag once;
    static std::string found;
    std::call_once(once, [] {
        const std::string self = executablePath();
        const std::string folder = self.substr(0, self.rfind('/') + 1);
        for (const std::string& candidate :
             {folder + encoderhelper::kProgramName,
              folder + "../lib/pelliwick/" + encoderhelper::kProgramName,
              std::string(PELLIWICK_HELPER_INSTALL_DIR "/") + encoderhelper::kProgramName}) {
            if (candidate.front() != '/') {
                continue;
            }
            if (::access(candidate.c_str(), X_OK) == 0) {
                found = candidate;
                return;
            }
        }
    });
    return found;
}

UniqueFd memoryFile(const char* name) {
    UniqueFd fd(::memfd_create(name, MFD_CLOEXEC));
    if (!fd) {
        throw EOutOfMemory("Out of memory");
    }
    return fd;
}

// The picture's rows into the fresh file `fd` as the helper reads them, one after another.
void writePicture(RowSource& reader, int fd) {
    const std::uint32_t height = reader.height();
    const std::size_t stride = std::size_t{reader.width()} * 3;
    for (std::uint32_t y = 0; y < height;) {
        const BmpRows strip = reader.rows(y);
        const std::uint32_t count = std::min(strip.count, height - y);
        for (std::uint32_t i = 0; i < count; ++i) {
            if (!writeAll(fd, strip.rows[i], stride)) {
                throw EOutOfMemory("Out of memory");
            }
        }
        y += count;
    }
}

// The helper's result appended to `out`, whole: its file is shared with the helper, offset and
// all, so it is read from its start. False, errno set, when it cannot be read whole: a result cut
// short is no result.
bool appendResult(int fd, std::vector<std::uint8_t>& out) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return false;
    }
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(st.st_size));
    if (!readAllAt(fd, out.data() + start, out.size() - start, 0)) {
        out.resize(start);
        return false;
    }
    return true;
}

std::string failure(OutputFormat format, const std::string& cause) {
    return "The " + name(format) + " encoder failed (" + cause + ")";
}
[[noreturn]] void failed(OutputFormat format, const std::string& cause) {
    throw EEncoderFailed(failure(format, cause));
}
// Memory exhausted, told apart from the encoder's other failures by its type (EOutOfMemory).
[[noreturn]] void ranOutOfMemory(OutputFormat format) {
    throw EOutOfMemory(failure(format, "out of memory"));
}

// What a helper's end says of why it ended.
std::string causeOfEnd(int status) {
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        if (signal == SIGXCPU) {  // past the CPU time it was given
            return "time limit";
        }
        if (signal == SIGKILL) {
            return "killed";
        }
        const char* abbreviation = ::sigabbrev_np(signal);
        return abbreviation != nullptr ? std::string("signal SIG") + abbreviation
                                       : "signal " + std::to_string(signal);
    }
    return "exit status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}

// posix_spawn's file actions or attributes, destroyed as they go.
template <typename Object, int (*initialise)(Object*), int (*destroy)(Object*)>
class SpawnPart {
public:
    SpawnPart() { initialise(&m_object); }
    ~SpawnPart() { destroy(&m_object); }
    SpawnPart(const SpawnPart&) = delete;
    SpawnPart& operator=(const SpawnPart&) = delete;
    Object* get() { return &m_object; }

private:
    Object m_object;
};
using SpawnActions = SpawnPart<posix_spawn_file_actions_t, ::posix_spawn_file_actions_init,
                               ::posix_spawn_file_actions_destroy>;
using SpawnAttributes =
    SpawnPart<posix_spawnattr_t, ::posix_spawnattr_init, ::posix_spawnattr_destroy>;

}  // namespace

EncoderProcess::~EncoderProcess() {
    stop();
}

void EncoderProcess::start(OutputFormat format) {
    const std::string& program = helperProgram();
    if (program.empty()) {
        failed(format, std::string(encoderhelper::kProgramName) + " is missing");
    }
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        ranOutOfMemory(format);
    }
    UniqueFd ours(ends[0]);
    const UniqueFd theirs(ends[1]);
    SpawnActions actions;
    ::posix_spawn_file_actions_adddup2(actions.get(), theirs.get(), encoderhelper::kSocketFd);
    // Nothing else of ours: a lock held through an inherited descriptor would outlive our hold.
    ::posix_spawn_file_actions_addclosefrom_np(actions.get(), encoderhelper::kSocketFd + 1);
    SpawnAttributes attributes;
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    ::posix_spawnattr_setsigmask(attributes.get(), &none);
    ::posix_spawnattr_setsigdefault(attributes.get(), &all);
    // Out of the terminal's process group: Ctrl+C stops the program, which lets this finish.
    ::posix_spawnattr_setpgroup(attributes.get(), 0);
    ::posix_spawnattr_setflags(
        attributes.get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    std::string path = program;
    char* argv[] = {path.data(), nullptr};
    pid_t child = 0;
    const int spawned =
        ::posix_spawn(&child, program.c_str(), actions.get(), attributes.get(), argv, environ);
    if (spawned == ENOMEM || spawned == EAGAIN) {
        ranOutOfMemory(format);
    }
    if (spawned != 0) {
        failed(format, std::string("cannot start ") + encoderhelper::kProgramName + ": " +
                           std::strerror(spawned));
    }
    m_pid = child;
    m_socket = ours.release();
}

void EncoderProcess::stop(int& status) {
    if (m_socket >= 0) {
        ::close(m_socket);
        m_socket = -1;
    }
    if (m_pid != 0) {
        ::kill(m_pid, SIGKILL);  // at once: a helper that is alive now is one we give up on
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = 0;
        m_requests = 0;
    }
}

void EncoderProcess::stop() {
    int status = 0;
    stop(status);
}

void EncoderProcess::encode(RowSource& reader, OutputFormat format, int quality,
                            const std::optional<CaptureTime>& time, unsigned threads,
                            const EncoderLimits& limits, std::vector<std::uint8_t>& out) {
    checkPictureSize(reader, format);  // the claim, whatever rows the file holds
    if (reader.empty()) {
        return;
    }
    const UniqueFd picture = memoryFile("pelliwick-picture");
    const UniqueFd result = memoryFile("pelliwick-result");
    writePicture(reader, picture.get());

    const std::uint64_t pixels = std::uint64_t{reader.width()} * reader.height();
    threads = std::max(threads, 1U);
    encoderhelper::Request request{};
    request.format = static_cast<std::uint32_t>(format);
    request.quality = quality;
    request.threads = threads;
    request.width = reader.width();
    request.height = reader.height();
    if (time) {
        request.hasTime = 1;
        request.instant = time->instant.time_since_epoch().count();
        request.utcOffset = time->utcOffset.count();
    }
    request.addressSpace =
        limits.addressSpace != 0
            ? limits.addressSpace
            : 2 * estimatedPeakBytes(format, false, reader.width(), reader.height()) +
                  kHelperBaseAddressSpace + threads * kHelperAddressSpacePerThread;
    request.cpuSeconds = limits.cpuSeconds != 0 ? limits.cpuSeconds
                                                : kCpuSecondsAtLeast + pixels / kPixelsPerCpuSecond;

    // A helper kept from the picture before may have died since, idle: then once more anew.
    for (int attempt = 0;; ++attempt) {
        if (m_pid == 0) {
            start(format);
        }
        request.number = ++m_requests;
        if (encoderhelper::sendRequest(m_socket, request, picture.get(), result.get())) {
            break;
        }
        stop();
        if (attempt > 0) {
            failed(format, "lost");
        }
    }
    char packet[encoderhelper::kMaxPacket];
    ssize_t got = 0;
    encoderhelper::Reply reply{};
    // A word a helper sent on its way out after it had answered (a crash in what came after) is
    // about no picture of ours: only the answer to this request counts.
    do {
        got = ::recv(m_socket, packet, sizeof packet, 0);
        if (got >= static_cast<ssize_t>(sizeof reply)) {
            std::memcpy(&reply, packet, sizeof reply);
        }
    } while ((got < 0 && errno == EINTR) ||
             (got >= static_cast<ssize_t>(sizeof reply) && reply.request != request.number));
    const std::string message(
        packet + sizeof reply,
        got >= static_cast<ssize_t>(sizeof reply)
            ? std::min<std::size_t>(reply.messageLength,
                                    static_cast<std::size_t>(got) - sizeof reply)
            : 0);
    if (got < static_cast<ssize_t>(sizeof reply)) {
        // It died: its end tells why, unless it said it ran out of memory on its way out.
        int status = 0;
        stop(status);
        failed(format, causeOfEnd(status));
    }
    switch (reply.outcome) {
        case encoderhelper::Outcome::Encoded:
            if (!appendResult(result.get(), out)) {
                failed(format, std::string("its result cannot be read: ") + std::strerror(errno));
            }
            return;
        case encoderhelper::Outcome::InvalidGraphic:
            throw EInvalidGraphic(message);
        case encoderhelper::Outcome::OutOfMemory:
            // What is left of a process that ran short is not to be trusted with the next.
            stop();
            ranOutOfMemory(format);
        case encoderhelper::Outcome::Failed:
            break;
    }
    failed(format, message);
}

namespace encoderhelper {

namespace {

// A request's packet: the Request and room for its two descriptors.
struct RequestPacket {
    explicit RequestPacket(Request* request) : piece{request, sizeof *request} {
        message.msg_iov = &piece;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
    }
    RequestPacket(const RequestPacket&) = delete;
    RequestPacket& operator=(const RequestPacket&) = delete;

    iovec piece;
    alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))] = {};
    msghdr message{};
};

}  // namespace

bool sendRequest(int socket, const Request& request, int picture, int result) {
    RequestPacket packet(const_cast<Request*>(&request));
    cmsghdr* rights = CMSG_FIRSTHDR(&packet.message);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(2 * sizeof(int));
    const int fds[2] = {picture, result};
    std::memcpy(CMSG_DATA(rights), fds, sizeof fds);
    ssize_t sent = 0;
    do {
        // Not SIGPIPE for a helper that died: that is told by its end.
        sent = ::sendmsg(socket, &packet.message, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent == static_cast<ssize_t>(sizeof request);
}

std::optional<ReceivedRequest> receiveRequest(int socket) {
    ReceivedRequest received;
    RequestPacket packet(&received.request);
    ssize_t got = 0;
    do {
        got = ::recvmsg(socket, &packet.message, MSG_CMSG_CLOEXEC);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        return std::nullopt;
    }
    int fds[2] = {-1, -1};
    const cmsghdr* rights = CMSG_FIRSTHDR(&packet.message);
    if (rights != nullptr && rights->cmsg_type == SCM_RIGHTS &&
        rights->cmsg_len == CMSG_LEN(sizeof fds)) {
        std::memcpy(fds, CMSG_DATA(rights), sizeof fds);
    }
    received.picture = UniqueFd(fds[0]);
    received.result = UniqueFd(fds[1]);
    received.whole =
        got == static_cast<ssize_t>(sizeof received.request) && received.picture && received.result;
    return received;
}

}  // namespace encoderhelper

}  // namespace pelliwick
