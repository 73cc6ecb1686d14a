// JPEG XL encoder: lossy JPEG XL (VarDCT) with libjxl, on the threads given, at a quality of 1 to
// 100 that maps to a butteraugli distance as cjxl's --quality does in later libjxl releases (90 is
// distance 1.0, visually lossless; 100 is lossless). libjxl takes the picture whole: the reader's
// rows are gathered (3 bytes a pixel) and handed to the library, which keeps its own copy in
// floats, then let go before encoding; libjxl works on about 42 bytes a pixel. Measured peaks of
// the whole process: 100 MB for a 1920 × 1080 screenshot (1 s), 11 GB for the largest picture,
// 16384 × 16384 (2.5 min). With a capture time the file becomes a container with an Exif box.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "picture/bmpreader.h"
#include "picture/capturetime.h"

namespace pelliwick {

// The butteraugli distance a quality of 1 to 100 stands for; 0 (lossless) at 100.
float jxlDistance(int quality);

// Appends the JPEG XL file of the reader's picture to `out`; an empty picture appends nothing.
// Errors: EInvalidGraphic "The picture is too large for JPEG XL (W × H)" past the limits of
// codestream level 5, what every decoder must accept (a side over 262144, more than 2^28 pixels),
// before any memory is taken; EInvalidGraphic "JPEG XL error: <what failed>"; EOutOfMemory; the
// reader's errors.
void encodeJxl(RowSource& reader, int quality, const std::optional<CaptureTime>& time,
               unsigned threads, std::vector<std::uint8_t>& out);

}  // namespace pelliwick
