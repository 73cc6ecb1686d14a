// pelliwick-encoder: encodes one picture in WebP, AVIF or JPEG XL for the program that started it,
// as picture/encoderprocess.h describes. Not meant to be run by hand.
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/exceptions.h"
#include "encoders/avifencoder.h"
#include "encoders/jxlencoder.h"
#include "encoders/webpencoder.h"
#include "os/fileops.h"
#include "picture/encoderprocess.h"
#include "picture/wholepicture.h"

// An address-space limit leaves AddressSanitizer no room for its shadow memory.
#if defined(__SANITIZE_ADDRESS__)
#define PELLIWICK_LIMITS_ADDRESS_SPACE 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PELLIWICK_LIMITS_ADDRESS_SPACE 0
#endif
#endif
#ifndef PELLIWICK_LIMITS_ADDRESS_SPACE
#define PELLIWICK_LIMITS_ADDRESS_SPACE 1
#endif

namespace {

using namespace pelliwick;
namespace helper = pelliwick::encoderhelper;

// The number of the request being answered, which every reply bears.
volatile std::uint64_t g_request = 0;

void reply(helper::Outcome outcome, std::string_view message = {}) {
    char packet[helper::kMaxPacket];
    const std::size_t length = std::min(message.size(), sizeof packet - sizeof(helper::Reply));
    const helper::Reply head{g_request, outcome, static_cast<std::uint32_t>(length)};
    std::memcpy(packet, &head, sizeof head);
    if (length > 0) {
        std::memcpy(packet + sizeof head, message.data(), length);
    }
    ::send(helper::kSocketFd, packet, sizeof head + length, MSG_NOSIGNAL);
}

// The libraries end the process when an allocation fails (libavif's abort, libjxl's trap), with
// the allocator's ENOMEM still in errno: that is told before the signal takes the process.
void fatalSignal(int signal) {
    if (errno == ENOMEM) {
        const helper::Reply outOfMemory{g_request, helper::Outcome::OutOfMemory, 0};
        ::send(helper::kSocketFd, &outOfMemory, sizeof outOfMemory, MSG_NOSIGNAL);
    }
    ::raise(signal);  // SA_RESETHAND: taken as it would have been, once this returns
}

void prepareProcess() {
    // A stop asked of the program lets the picture in hand finish; the program's own end ends
    // this one.
    ::signal(SIGINT, SIG_IGN);
    ::signal(SIGTERM, SIG_IGN);
    ::signal(SIGHUP, SIG_IGN);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    struct sigaction action {};
    action.sa_handler = fatalSignal;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSEGV, SIGTRAP}) {
        ::sigaction(signal, &action, nullptr);
    }
    // Each arena maps 64 MB of address space for the heaps of its threads; two keep the encoder's
    // threads from spending the limit on heaps they hardly use.
    ::mallopt(M_ARENA_MAX, 2);
}

#if PELLIWICK_LIMITS_ADDRESS_SPACE
// The address space the process has mapped now, in bytes.
std::uint64_t mappedNow() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}
#endif

std::uint64_t cpuSecondsSoFar() {
    struct rusage used {};
    ::getrusage(RUSAGE_SELF, &used);
    return static_cast<std::uint64_t>(used.ru_utime.tv_sec + used.ru_stime.tv_sec) + 1;
}

// Sets the soft limit of `resource` to `wanted` (none for 0) within the hard limit the process was
// started with, which stays: a hard limit lowered could not be raised again for the next picture
// by a user without privileges.
void softLimit(int resource, std::uint64_t wanted) {
    struct rlimit value {};
    if (::getrlimit(resource, &value) != 0) {
        return;
    }
    value.rlim_cur =
        wanted == 0 ? value.rlim_max : std::min(static_cast<rlim_t>(wanted), value.rlim_max);
    ::setrlimit(resource, &value);
}

// This picture's limits, on top of what the pictures before it left mapped and used. Past the
// CPU time the kernel sends SIGXCPU, which ends the helper.
void limitTo(const helper::Request& request) {
#if PELLIWICK_LIMITS_ADDRESS_SPACE
    softLimit(RLIMIT_AS, request.addressSpace == 0 ? 0 : mappedNow() + request.addressSpace);
#endif
    softLimit(RLIMIT_CPU, request.cpuSeconds == 0 ? 0 : cpuSecondsSoFar() + request.cpuSeconds);
}

void encode(const helper::Request& request, int pictureFd, int resultFd) {
    const auto format = static_cast<OutputFormat>(request.format);
    const std::size_t size = std::size_t{request.width} * request.height * 3;
    struct stat st {};
    if (size == 0 || ::fstat(pictureFd, &st) != 0 ||
        static_cast<std::uint64_t>(st.st_size) != size) {
        reply(helper::Outcome::Failed, "the picture did not come whole");
        return;
    }
    std::optional<CaptureTime> time;
    if (request.hasTime != 0) {
        time = CaptureTime{std::chrono::sys_seconds(std::chrono::seconds(request.instant)),
                           std::chrono::seconds(request.utcOffset)};
    }
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, pictureFd, 0);
    if (mapped == MAP_FAILED) {
        reply(helper::Outcome::OutOfMemory);
        return;
    }
    struct Unmap {
        void* at;
        std::size_t size;
        ~Unmap() { ::munmap(at, size); }
    } const unmap{mapped, size};
    WholePictureRows rows(static_cast<const std::uint8_t*>(mapped), request.width, request.height);
    std::vector<std::uint8_t> encoded;
    const unsigned threads = std::max(request.threads, 1U);
    switch (format) {
        case OutputFormat::Webp:
            encodeWebp(rows, request.quality, time, threads, encoded);
            break;
        case OutputFormat::Avif:
            encodeAvif(rows, request.quality, time, threads, encoded);
            break;
        case OutputFormat::Jxl:
            encodeJxl(rows, request.quality, time, threads, encoded);
            break;
        default:
            reply(helper::Outcome::Failed, "not a format of this helper");
            return;
    }
    if (!writeAll(resultFd, encoded.data(), encoded.size())) {
        reply(helper::Outcome::OutOfMemory);
        return;
    }
    reply(helper::Outcome::Encoded);
}

// One request: false when the program has gone.
bool serve() {
    const std::optional<helper::ReceivedRequest> received =
        helper::receiveRequest(helper::kSocketFd);
    if (!received) {
        return false;
    }
    g_request = received->request.number;
    if (!received->whole) {
        reply(helper::Outcome::Failed, "the request did not come whole");
        return true;
    }
    const helper::Request& request = received->request;
    const int pictureFd = received->picture.get();
    const int resultFd = received->result.get();
    limitTo(request);
    try {
        encode(request, pictureFd, resultFd);
    } catch (const EInvalidGraphic& error) {
        reply(helper::Outcome::InvalidGraphic, error.what());
    } catch (const EOutOfMemory&) {
        reply(helper::Outcome::OutOfMemory);
    } catch (const std::bad_alloc&) {
        reply(helper::Outcome::OutOfMemory);
    } catch (const std::exception& error) {
        reply(helper::Outcome::Failed, error.what());
    }
    return true;
}

}  // namespace

int main(int argc, char**) {
    struct stat st {};
    if (argc != 1 || ::fstat(helper::kSocketFd, &st) != 0 || !S_ISSOCK(st.st_mode)) {
        std::fprintf(stderr, "%s is started by pelliwick to encode its pictures\n",
                     helper::kProgramName);
        return 2;
    }
    prepareProcess();
    while (serve()) {
    }
    return 0;
}
