// The encoder process: WebP, AVIF and JPEG XL are encoded by a helper program of ours,
// pelliwick-encoder. Their libraries (and the dozens they pull in) are loaded only when such a
// format is chosen, and a library that aborts, crashes, runs out of memory or never ends takes one
// picture down with it, not the program: the screenshot is kept and the run goes on. The helper
// lies beside the program that starts it (the build tree), in ../lib/pelliwick/ from it (the
// package), or where this build installs it.
//
// An EncoderProcess starts its helper at the first picture and keeps it for the next ones, so
// that a batch pays for starting it and for its first touch of memory once per worker, not once a
// picture; it starts another after one died. The helper runs in a process group of its own, with
// SIGINT, SIGTERM and SIGHUP ignored, so that a stop asked of the program (Ctrl+C, the unit
// stopped) lets the picture in hand finish as the program finishes its commit; it ends with the
// EncoderProcess, or with the thread that started it. For each picture it is held to an address
// space of the picture's estimate (memorybudget.h) plus what its libraries and threads map, beyond
// what it had mapped already, and to CPU time in proportion to the pixels.
//
// The two speak over a socket pair of packets (the helper's end is its fd 3). A request: the
// Request below, with two descriptors of memory files (memfd), so that nothing is left on disk by
// a kill: the picture (width × height × 3 bytes, blue first, rows unpadded, top row first) and
// the file to write the result into. A reply: a Reply, then its message.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "choices/outputformat.h"
#include "os/uniquefd.h"
#include "picture/bmpreader.h"
#include "picture/capturetime.h"

namespace pelliwick {

// What the helper is held to; 0 for the default of each. Tests set them to see the helper fail.
struct EncoderLimits {
    std::uint64_t addressSpace = 0;  // bytes
    std::uint64_t cpuSeconds = 0;
};

class EncoderProcess {
public:
    EncoderProcess() = default;
    // Ends the helper.
    ~EncoderProcess();
    EncoderProcess(const EncoderProcess&) = delete;
    EncoderProcess& operator=(const EncoderProcess&) = delete;

    // Appends the file of the reader's picture in `format` to `out`; an empty picture appends
    // nothing. Errors: EInvalidGraphic "The picture is too large for <format> (W × H)"
    // (wholepicture.h) before the picture is read or the helper started; the encoder's own
    // (EInvalidGraphic "<format> error: ..."); EOutOfMemory "The <format> encoder failed (out of
    // memory)"; EEncoderFailed "The <format> encoder failed (<cause>)" when the helper dies or
    // cannot be started, the cause one of "time limit", "killed", "signal SIGSEGV" (and the
    // like), "exit status N", "pelliwick-encoder is missing"; the reader's errors. The next
    // picture after a death starts a new helper.
    void encode(RowSource& reader, OutputFormat format, int quality,
                const std::optional<CaptureTime>& time, unsigned threads,
                const EncoderLimits& limits, std::vector<std::uint8_t>& out);

private:
    void start(OutputFormat format);
    // Kills the helper, if any, and waits for it; its end as waitpid tells it.
    void stop(int& status);
    void stop();

    int m_pid = 0;
    int m_socket = -1;
    std::uint64_t m_requests = 0;  // sent to this helper
};

// The helper's side of the exchange.
namespace encoderhelper {

inline constexpr int kSocketFd = 3;

struct Request {
    std::uint64_t number;  // of the helper's requests, from 1; its reply bears it
    std::uint32_t format;  // OutputFormat
    std::int32_t quality;
    std::uint32_t threads;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t hasTime;
    std::int64_t instant;        // the capture time, in seconds since the epoch
    std::int64_t utcOffset;      // and from UTC
    std::uint64_t addressSpace;  // bytes beyond what the helper has mapped; 0 for no limit
    std::uint64_t cpuSeconds;    // for this picture; 0 for no limit
};

enum class Outcome : std::uint32_t { Encoded, InvalidGraphic, OutOfMemory, Failed };

struct Reply {
    std::uint64_t request;  // the number of the request answered
    Outcome outcome;
    std::uint32_t messageLength;  // the bytes of the message that follow in the packet
};

// The longest packet either side sends.
inline constexpr std::size_t kMaxPacket = 4096;

// Sends a request with its picture's and its result's descriptors; false when the helper is gone.
bool sendRequest(int socket, const Request& request, int picture, int result);

struct ReceivedRequest {
    Request request{};
    UniqueFd picture;
    UniqueFd result;
    bool whole = false;  // the Request came whole, with both descriptors
};
// The next request; nothing when the program is gone.
std::optional<ReceivedRequest> receiveRequest(int socket);

// The program's file name.
inline constexpr const char* kProgramName = "pelliwick-encoder";

}  // namespace encoderhelper

}  // namespace pelliwick
