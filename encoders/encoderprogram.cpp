// pelliwick-encoder: encodes one picture in WebP, AVIF or JPEG XL for the program that started it,
// as picture/encoderprocess.h describes. Not meant to be run by hand.
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/exceptions.h"
#include "encoders/avifencoder.h"
#include "encoders/jxlencoder.h"
#include "encoders/webpencoder.h"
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

void report(std::string_view kind, const std::string& message) {
    const std::string text = std::string(kind) + "\n" + message;
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::pwrite(helper::kReportFd, text.data() + done, text.size() - done,
                                   static_cast<off_t>(done));
        if (n <= 0) {
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

// The libraries end the process when an allocation fails (libavif's abort, libjxl's trap), with
// the allocator's ENOMEM still in errno: that is told before the signal takes the process.
void fatalSignal(int signal) {
    if (errno == ENOMEM) {
        static constexpr char kText[] = "out-of-memory\n";
        [[maybe_unused]] const ssize_t ignored =
            ::pwrite(helper::kReportFd, kText, sizeof kText - 1, 0);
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

template <typename Number>
bool parse(const char* text, Number& value) {
    const std::string_view view(text);
    const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
    return error == std::errc() && end == view.data() + view.size();
}

void limit(int resource, std::uint64_t soft, std::uint64_t hard) {
    if (soft == 0) {
        return;
    }
    const struct rlimit value { static_cast<rlim_t>(soft), static_cast<rlim_t>(hard) };
    ::setrlimit(resource, &value);
}

bool writeAll(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

int run(int argc, char** argv) {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int quality = 0;
    unsigned threads = 1;
    std::uint64_t addressSpace = 0;
    std::uint64_t cpuSeconds = 0;
    const std::optional<OutputFormat> format =
        argc == 8 || argc == 10 ? formatFromWord(argv[1]) : std::nullopt;
    if (!format || !parse(argv[2], quality) || !parse(argv[3], threads) || !parse(argv[4], width) ||
        !parse(argv[5], height) || !parse(argv[6], addressSpace) || !parse(argv[7], cpuSeconds)) {
        std::fprintf(stderr, "%s is started by pelliwick for each picture it encodes\n",
                     helper::kProgramName);
        return 2;
    }
    std::optional<CaptureTime> time;
    if (argc == 10) {
        std::int64_t instant = 0;
        std::int64_t offset = 0;
        if (!parse(argv[8], instant) || !parse(argv[9], offset)) {
            return 2;
        }
        time = CaptureTime{std::chrono::sys_seconds(std::chrono::seconds(instant)),
                           std::chrono::seconds(offset)};
    }
#if PELLIWICK_LIMITS_ADDRESS_SPACE
    limit(RLIMIT_AS, addressSpace, addressSpace);
#endif
    // SIGXCPU at the soft limit, SIGKILL a little later should it be caught.
    limit(RLIMIT_CPU, cpuSeconds, cpuSeconds + 5);

    const std::size_t size = std::size_t{width} * height * 3;
    struct stat st {};
    if (size == 0 || ::fstat(helper::kPictureFd, &st) != 0 ||
        static_cast<std::uint64_t>(st.st_size) != size) {
        report(helper::kOther, "the picture did not come whole");
        return helper::kReportedFailure;
    }
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, helper::kPictureFd, 0);
    if (mapped == MAP_FAILED) {
        report(helper::kOutOfMemory, "");
        return helper::kReportedFailure;
    }
    WholePictureRows rows(static_cast<const std::uint8_t*>(mapped), width, height);
    std::vector<std::uint8_t> encoded;
    switch (*format) {
        case OutputFormat::Webp:
            encodeWebp(rows, quality, time, threads, encoded);
            break;
        case OutputFormat::Avif:
            encodeAvif(rows, quality, time, threads, encoded);
            break;
        case OutputFormat::Jxl:
            encodeJxl(rows, quality, time, threads, encoded);
            break;
        case OutputFormat::Jpeg:
        case OutputFormat::Png:
            report(helper::kOther, "not a format of this helper");
            return helper::kReportedFailure;
    }
    ::munmap(mapped, size);
    if (!writeAll(helper::kResultFd, encoded)) {
        report(helper::kOutOfMemory, "");
        return helper::kReportedFailure;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    prepareProcess();
    try {
        return run(argc, argv);
    } catch (const EInvalidGraphic& error) {
        report(helper::kInvalidGraphic, error.what());
    } catch (const EOutOfMemory&) {
        report(helper::kOutOfMemory, "");
    } catch (const std::bad_alloc&) {
        report(helper::kOutOfMemory, "");
    } catch (const std::exception& error) {
        report(helper::kOther, error.what());
    }
    return helper::kReportedFailure;
}
