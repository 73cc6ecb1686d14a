// PictureEncoder: turns a picture into the bytes of a result file in the output format chosen, at
// its quality, with the capture time inside when asked. It is what the conversion run calls on
// each worker thread: one encoder per thread, reused for every picture that thread encodes (the
// JPEG compression object is kept, and so is the helper process of the other lossy formats).
//
// The default options give exactly today's JPEG: baseline at quality 90, byte for byte what
// `cjpeg -quality 90 -dct float` makes, with nothing added. PNG is written row by row as the
// reader's strips come. WebP, AVIF and JPEG XL are encoded in a helper process
// (encoderprocess.h) and take the picture whole, so each has a largest picture that bounds its
// memory (wholepicture.h), and a larger one is refused before any memory is asked for.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "choices/outputformat.h"
#include "picture/bmpreader.h"
#include "picture/capturetime.h"
#include "picture/encoderprocess.h"

namespace pelliwick {

class JpegEncoder;

struct EncodeOptions {
    OutputFormat format = kDefaultOutputFormat;
    // The format's default quality when empty; PNG takes none and ignores it.
    std::optional<int> quality;
    // Written into the file when given: EXIF DateTimeOriginal (JPEG, WebP, AVIF, JPEG XL) or the
    // tIME chunk (PNG). A time that cannot be written (see capturetime.h) is left out.
    std::optional<CaptureTime> captureTime;
    // The threads the encoder may use for this one picture: AVIF and JPEG XL take as many, WebP
    // two at most; JPEG and PNG encode on the caller's alone.
    unsigned threads = 1;
    // What the helper process of WebP, AVIF and JPEG XL is held to (encoderprocess.h).
    EncoderLimits limits;
};

class PictureEncoder {
public:
    // Errors: EOutOfMemory.
    PictureEncoder();
    ~PictureEncoder();
    PictureEncoder(const PictureEncoder&) = delete;
    PictureEncoder& operator=(const PictureEncoder&) = delete;

    // Encodes the reader's picture and appends the file's bytes to `out`; an empty picture (width
    // or height 0) appends nothing. A quality outside the format's range (see outputformat.h) is
    // the caller's mistake: std::invalid_argument, before anything is read.
    // Errors: EInvalidGraphic and its EJPEG when the encoder refuses the picture, among them
    // "The picture is too large for <format> (W × H)"; EOutOfMemory; EEncoderFailed when the
    // helper process dies (encoderprocess.h); the reader's errors (EReadError, ...). On an error
    // `out` may hold part of a file. The encoder stays usable.
    void encode(RowSource& reader, const EncodeOptions& options, std::vector<std::uint8_t>& out);

private:
    std::unique_ptr<JpegEncoder> m_jpeg;
    // Started at the first picture that needs it, kept for the next.
    std::unique_ptr<EncoderProcess> m_helper;
};

}  // namespace pelliwick
