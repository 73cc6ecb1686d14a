// WebP, AVIF and JPEG XL are encoded by a helper process. Its death, whatever the cause, is one
// picture's failure told with that cause, and the converter goes on to the next picture; a stop
// asked of the program (SIGINT, SIGTERM) reaches the helper too, and lets it finish.
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "base/exceptions.h"
#include "encoding.h"
#include "os/priority.h"
#include "support/encoderhelper.h"
#include "support/picturetools.h"
#include "support/sanitizer.h"

namespace pelliwick::test {
namespace {

EncodeOptions optionsFor(OutputFormat format) {
    EncodeOptions options;
    options.format = format;
    return options;
}

// The message of what encoding `bmp` throws, or nothing when it encodes.
std::optional<std::string> failureOf(const TempDir& dir, const Bytes& bmp,
                                     const EncodeOptions& options) {
    try {
        encodeBitmap(dir, bmp, options);
        return std::nullopt;
    } catch (const Exception& error) {
        return error.message();
    }
}

// Out of memory under its address-space limit (a few megabytes beyond what it has mapped), out of
// time under its CPU limit: the cause is said, and the next picture is encoded.
TEST(EncoderProcess, ADeathIsOnePicturesFailureWithItsCause) {
    constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
    struct Case {
        OutputFormat format;
        std::uint32_t side;
        EncoderLimits limits;
        const char* message;
    } const cases[] = {
        // libjxl ends the process when an allocation fails; libwebp says so.
        {OutputFormat::Jxl, 2000, {kMiB * 64, 0}, "The JPEG XL encoder failed (out of memory)"},
        {OutputFormat::Webp, 2000, {kMiB * 8, 0}, "The WebP encoder failed (out of memory)"},
        // Some six seconds of one processor.
        {OutputFormat::Avif, 4000, {0, 1}, "The AVIF encoder failed (time limit)"},
    };
    TempDir dir;
    const Bytes small = twin24(gameFrame(64, 48));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        if (kUnderAddressSanitizer && c.limits.addressSpace != 0) {
            continue;  // the sanitizer's shadow takes no address-space limit
        }
        EncodeOptions options = optionsFor(c.format);
        options.limits = c.limits;
        EXPECT_EQ(failureOf(dir, noiseBitmap(c.side, c.side), options), c.message);
        EXPECT_EQ(failureOf(dir, small, optionsFor(c.format)), std::nullopt);
    }
}

// SIGINT and SIGTERM, which a terminal or the service manager sends every process of the program,
// leave the helper encoding; a kill or a crash ends it, and that picture alone.
TEST(EncoderProcess, StopSignalsLetThePictureFinishAndAKillEndsIt) {
    struct Case {
        int signal;
        const char* message;  // none: the picture is encoded
    } const cases[] = {
        {SIGTERM, nullptr},
        {SIGINT, nullptr},
        {SIGKILL, "The JPEG XL encoder failed (killed)"},
        {SIGSEGV, "The JPEG XL encoder failed (signal SIGSEGV)"},
    };
    TempDir dir;
    // Long enough on one thread for the test to find the helper at work.
    const Bytes bmp = noiseBitmap(1500, 1500);
    for (const Case& c : cases) {
        SCOPED_TRACE(strsignal(c.signal));
        std::future<std::optional<std::string>> failure = std::async(
            std::launch::async, [&] { return failureOf(dir, bmp, optionsFor(OutputFormat::Jxl)); });
        bool signalled = false;
        while (failure.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
            if (const pid_t helper = signalled ? 0 : encodingHelper(); helper != 0) {
                ASSERT_EQ(kill(helper, c.signal), 0);
                signalled = true;
            }
        }
        ASSERT_TRUE(signalled) << "the helper was never seen at work";
        const std::optional<std::string> message = failure.get();
        if (c.message == nullptr) {
            EXPECT_EQ(message, std::nullopt);
        } else {
            EXPECT_EQ(message, c.message);
        }
    }
}

// A watch lowers the thread it converts on; the helper that thread starts, and its threads, run as
// low: nice 10, disk time only when nothing else wants it.
TEST(EncoderProcess, RunsAsLowAsTheThreadThatStartsIt) {
    TempDir dir;
    const Bytes bmp = noiseBitmap(1500, 1500);
    std::future<bool> encoded = std::async(std::launch::async, [&] {
        if (!lowerThreadPriority()) {
            return false;
        }
        return !failureOf(dir, bmp, optionsFor(OutputFormat::Jxl)).has_value();
    });
    int nice = -1;
    long ioClass = -1;
    while (encoded.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
        if (const pid_t helper = nice >= 0 ? 0 : encodingHelper(); helper != 0) {
            std::ifstream stat("/proc/" + std::to_string(helper) + "/stat");
            const std::string text((std::istreambuf_iterator<char>(stat)), {});
            // The fields after the name, which may hold spaces; nice is the 19th of all.
            std::istringstream fields(text.substr(text.rfind(')') + 2));
            std::string field;
            for (int i = 3; i <= 19 && fields >> field; ++i) {
            }
            nice = std::stoi(field);
            constexpr int kIoprioWhoProcess = 1;
            ioClass = syscall(SYS_ioprio_get, kIoprioWhoProcess, helper) >> 13;
        }
    }
    ASSERT_TRUE(encoded.get()) << "the thread could not be lowered, or the picture failed";
    EXPECT_EQ(nice, 10);
    EXPECT_EQ(ioClass, 3);  // IOPRIO_CLASS_IDLE
}

}  // namespace
}  // namespace pelliwick::test
