// WebP encoder: lossy WebP (VP8, YUV 4:2:0) at a quality of 1 to 100 with libwebp.
// libwebp takes the picture whole: the reader's rows are gathered (3 bytes a pixel), turned into
// YUV (1.5 bytes a pixel) and let go before encoding. Measured peaks of the whole process: 18 MB
// for a 1920 × 1080 screenshot (0.5 s), 1.4 GB for the largest picture, 16383 × 16383. VP8 keeps
// every macroblock's modes in a first partition of at most 512 KB, so a picture of that size with
// fine detail everywhere (the benchmark frame drawn at 16383 × 16383) fails with "a partition
// overflowed", as cwebp does, after some ten minutes; plainer pictures of the size encode.
// With a capture time an EXIF chunk is added through libwebpmux (the file becomes an extended
// WebP, with a VP8X chunk).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "picture/bmpreader.h"
#include "picture/capturetime.h"

namespace pelliwick {

// Appends the WebP of the reader's picture to `out`; an empty picture appends nothing. Errors:
// EInvalidGraphic "The picture is too large for WebP (W × H)" for a side over 16383, before any
// memory is taken; EInvalidGraphic "WebP error: <what failed>"; EOutOfMemory; the reader's errors.
void encodeWebp(RowSource& reader, int quality, const std::optional<CaptureTime>& time,
                unsigned threads, std::vector<std::uint8_t>& out);

}  // namespace pelliwick
