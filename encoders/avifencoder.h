// AVIF encoder: lossy AVIF (AV1 with libaom, YUV 4:2:0, full range, sRGB) at a quality of 1 to
// 100 with libavif, on the threads given. The quality maps to a fixed AV1 quantizer, ((100 - Q) ×
// 63 + 50) / 100, as later libavif releases map their own quality. libavif takes the picture whole:
// the reader's rows are gathered (3 bytes a pixel), turned into YUV (1.5 bytes a pixel) and let go
// before encoding; libaom then works on about 15 bytes a pixel. Measured peaks of the whole
// process: 47 MB for a 1920 × 1080 screenshot (0.5 s), 4.1 GB for the largest picture,
// 16384 × 16384 (1 min). libavif ends the process (abort) when an allocation of its own fails,
// which is why it runs only in the encoder helper (picture/encoderprocess.h). With a capture time
// the file gets an Exif item.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "picture/bmpreader.h"
#include "picture/capturetime.h"

namespace pelliwick {

// Appends the AVIF of the reader's picture to `out`; an empty picture appends nothing. Errors:
// EInvalidGraphic "The picture is too large for AVIF (W × H)" past libavif's default limits (a
// side over 32768, more than 16384 × 16384 pixels: what its decoders accept), before any memory is
// taken; EInvalidGraphic "AVIF error: <libavif's message>"; EOutOfMemory; the reader's errors.
void encodeAvif(RowSource& reader, int quality, const std::optional<CaptureTime>& time,
                unsigned threads, std::vector<std::uint8_t>& out);

}  // namespace pelliwick
