// The encoder process: WebP, AVIF and JPEG XL are encoded by a helper program of ours,
// pelliwick-encoder, one process for each picture. Their libraries (and the dozens they pull in)
// are loaded only when such a format is chosen, and a library that aborts, crashes, runs out of
// memory or never ends takes one picture down with it, not the program: the screenshot is kept
// and the run goes on. The helper lies beside the program that starts it (the build tree) or in
// ../lib/pelliwick/ from it (installed).
//
// The helper runs in a process group of its own, with SIGINT, SIGTERM and SIGHUP ignored, so that
// a stop asked of the program (Ctrl+C, the unit stopped) lets the picture in hand finish as the
// program finishes its commit; it dies with the thread that started it. It is held to an address
// space of its picture's estimate (memorybudget.h) plus what the libraries and its threads map,
// and to CPU time in proportion to the pixels.
//
// Between the two, nothing but three memory files (memfd), so nothing is left on disk by a kill:
//   fd 3  the picture: width × height × 3 bytes, blue first, rows unpadded, top row first;
//   fd 4  the encoded file, written by the helper;
//   fd 5  the helper's report when it fails: a kind word, a newline, the message.
//   argv  FORMAT QUALITY THREADS WIDTH HEIGHT ADDRESS-SPACE CPU-SECONDS [INSTANT UTC-OFFSET]
// with the format's word (outputformat.h), the address space in bytes and the CPU time in seconds
// (0 for no limit), and the capture time in seconds since the epoch and from UTC.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "choices/outputformat.h"
#include "picture/bmpreader.h"
#include "picture/capturetime.h"

namespace pelliwick {

// What the helper is held to; 0 for the default of each. Tests set them to see the helper fail.
struct EncoderLimits {
    std::uint64_t addressSpace = 0;  // bytes
    std::uint64_t cpuSeconds = 0;
};

// Whether the format's encoder runs in the helper: WebP, AVIF and JPEG XL.
bool encodedByHelper(OutputFormat format);

// Appends the file of the reader's picture in `format` to `out`; an empty picture appends nothing.
// Errors: EInvalidGraphic "The picture is too large for <format> (W × H)" (wholepicture.h) before
// the picture is read or the helper started; the encoder's own (EInvalidGraphic "<format> error:
// ..."); EOutOfMemory "The <format> encoder failed (out of memory)"; EEncoderFailed "The <format>
// encoder failed (<cause>)" when the helper dies or cannot be started, the cause one of "time
// limit", "killed", "signal SIGSEGV" (and the like), "exit status N", "pelliwick-encoder is
// missing"; the reader's errors.
void encodeInHelper(RowSource& reader, OutputFormat format, int quality,
                    const std::optional<CaptureTime>& time, unsigned threads,
                    const EncoderLimits& limits, std::vector<std::uint8_t>& out);

// The helper's side of the exchange.
namespace encoderhelper {

inline constexpr int kPictureFd = 3;
inline constexpr int kResultFd = 4;
inline constexpr int kReportFd = 5;
// The helper's exit status when it reported a failure of its own.
inline constexpr int kReportedFailure = 1;
// The report's kind words.
inline constexpr std::string_view kInvalidGraphic = "invalid-graphic";
inline constexpr std::string_view kOutOfMemory = "out-of-memory";
inline constexpr std::string_view kOther = "failed";

// The program's file name.
inline constexpr const char* kProgramName = "pelliwick-encoder";

}  // namespace encoderhelper

}  // namespace pelliwick
