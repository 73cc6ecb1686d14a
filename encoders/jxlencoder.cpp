/*
 * Turns the rows of a picture into a JPEG XL file appended to a byte vector. The quality first
 * becomes a distance, and a distance of exactly zero switches the whole setup to lossless. The
 * encoder is then fed in the order libjxl expects: picture description, colour space, frame
 * settings, metadata box, pixels, end of input. Only after that is the output drawn, piece by
 * piece, until the library has no more. A refused step ends in an exception, with running out of
 * memory kept apart from other failures.
 */
#include "encoders/jxlencoder.h"

#include <jxl/encode.h>
#include <jxl/encode_cxx.h>
#include <jxl/thread_parallel_runner_cxx.h>

#include <string>

#include "base/exceptions.h"
#include "picture/exifblock.h"
#include "picture/wholepicture.h"

namespace pelliwick {

namespace {

// 1 to 1.3 s and 100 MB for a 1920 × 1080 screenshot. libjxl's default, 7, took 1.8 to 2 s and
// 170 MB for files within 5% of these and the same butteraugli distance; 3 and 4 take a third of
// the time but lose up to 6 dB of PSNR on foliage.
constexpr int kEffort = 6;

// How much room `out` gains before each call that draws output.
constexpr std::size_t kOutputChunk = 64 * 1024;

// The encoder holds the error of its last failed call, so this is called right after that call,
// before the encoder is used again.
[[noreturn]] void failed(JxlEncoder* encoder, const char* what) {
    const JxlEncoderError error = JxlEncoderGetError(encoder);
    if (error == JXL_ENC_ERR_OOM) {
        throw EOutOfMemory("Out of memory");
    }
    throw EInvalidGraphic(std::string("JPEG XL error: ") + what + " (" +
                          std::to_string(static_cast<int>(error)) + ")");
}

void check(JxlEncoder* encoder, JxlEncoderStatus status, const char* what) {
    if (status != JXL_ENC_SUCCESS) {
        failed(encoder, what);
    }
}

}  // namespace

// Linear from 30 up: quality 90 gives 0.1 + 10 × 0.09 = 1.0. Below 30 a quadratic takes over,
// meeting the line at 30, where both give 6.4, and climbing to about 23.9 at quality 1. The line
// would give 0.1 at 100, so lossless needs its own case.
float jxlDistance(int quality) {
    if (quality >= 100) {
        return 0.0f;
    }
    const auto q = static_cast<float>(quality);
    if (quality >= 30) {
        return 0.1f + (100.0f - q) * 0.09f;
    }
    return 53.0f / 3000.0f * q * q - 23.0f / 20.0f * q + 25.0f;
}

void encodeJxl(RowSource& reader, int quality, const std::optional<CaptureTime>& time,
               unsigned threads, std::vector<std::uint8_t>& out) {
    checkPictureSize(reader, OutputFormat::Jxl);  // the claim, whatever rows the file holds
    if (reader.empty()) {
        return;
    }
    const JxlEncoderPtr owner = JxlEncoderMake(nullptr);
    JxlEncoder* encoder = owner.get();
    if (encoder == nullptr) {
        throw EOutOfMemory("Out of memory");
    }
    // With one thread or none the runner stays null and libjxl works on the calling thread.
    JxlThreadParallelRunnerPtr runner;
    if (threads > 1) {
        runner = JxlThreadParallelRunnerMake(nullptr, threads);
        if (!runner || JxlEncoderSetParallelRunner(encoder, JxlThreadParallelRunner,
                                                   runner.get()) != JXL_ENC_SUCCESS) {
            throw EOutOfMemory("Out of memory");
        }
    }
    const float distance = jxlDistance(quality);
    // An exact comparison works here because jxlDistance returns the literal 0 for lossless; the
    // nearest lossy value, at quality 99, is 0.19.
    const bool lossless = distance == 0.0f;

    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = reader.width();
    info.ysize = reader.height();
    info.bits_per_sample = 8;
    info.num_color_channels = 3;
    // Lossless keeps the sRGB samples as they are; lossy works in the encoder's own XYB space.
    info.uses_original_profile = lossless ? JXL_TRUE : JXL_FALSE;
    check(encoder, JxlEncoderSetBasicInfo(encoder, &info), "the picture was refused");
    JxlColorEncoding colour;
    JxlColorEncodingSetToSRGB(&colour, JXL_FALSE);
    check(encoder, JxlEncoderSetColorEncoding(encoder, &colour), "the colour space was refused");

    JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(encoder, nullptr);
    if (settings == nullptr) {
        throw EOutOfMemory("Out of memory");
    }
    check(encoder,
          JxlEncoderFrameSettingsSetOption(settings, JXL_ENC_FRAME_SETTING_EFFORT, kEffort),
          "the effort was refused");
    // libjxl accepts a lossless frame only when uses_original_profile was set in the basic info
    // above, so both follow the same flag.
    if (lossless) {
        check(encoder, JxlEncoderSetFrameLossless(settings, JXL_TRUE), "lossless was refused");
    } else {
        check(encoder, JxlEncoderSetFrameDistance(settings, distance), "the distance was refused");
    }

    const std::vector<std::uint8_t> exif = time ? exifBlock(*time) : std::vector<std::uint8_t>{};
    if (!exif.empty()) {
        // The Exif box starts with the offset of the TIFF header within it.
        std::vector<std::uint8_t> box(4, 0);
        box.insert(box.end(), exif.begin(), exif.end());
        check(encoder, JxlEncoderUseBoxes(encoder), "boxes were refused");
        check(encoder, JxlEncoderAddBox(encoder, "Exif", box.data(), box.size(), JXL_FALSE),
              "the Exif box was refused");
        JxlEncoderCloseBoxes(encoder);
    }

    {
        const std::vector<std::uint8_t> rgb = readWholePicture(reader, ChannelOrder::Rgb);
        // Three 8-bit channels with an alignment of 0, meaning rows packed without padding; the
        // byte order has no effect on single bytes.
        const JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
        check(encoder, JxlEncoderAddImageFrame(settings, &format, rgb.data(), rgb.size()),
              "the picture was refused");
    }
    // Marks the frame as the last one; without this the loop below could not finish the file.
    JxlEncoderCloseInput(encoder);

    const std::size_t start = out.size();
    JxlEncoderStatus status = JXL_ENC_NEED_MORE_OUTPUT;
    std::size_t used = 0;
    while (status == JXL_ENC_NEED_MORE_OUTPUT) {
        // Growing the vector may move it, so the write position is worked out afresh on each turn.
        // A file of 150000 bytes, if each chunk is filled, takes three turns: 65536, 65536 and
        // 18928 bytes. What `out` held before `start` is left alone.
        out.resize(start + used + kOutputChunk);
        std::uint8_t* next = out.data() + start + used;
        std::size_t available = kOutputChunk;
        status = JxlEncoderProcessOutput(encoder, &next, &available);
        used += kOutputChunk - available;
    }
    // Cuts off the unused end of the last chunk.
    out.resize(start + used);
    check(encoder, status, "encoding failed");
}

}  // namespace pelliwick
