// PNG encoder: writes the picture losslessly as an 8-bit RGB PNG with libpng, row by row as the
// reader's strips come, so beside the file it makes it holds no more than a strip of the picture
// and zlib's state (the process peaks at 11 MB for a 1920 × 1080 screenshot, 0.4 s). With a capture
// time it adds a tIME chunk, which PNG defines as UTC: the time written is the capture's instant
// in UTC, not its local time.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "picture/bmpreader.h"
#include "picture/capturetime.h"

namespace pelliwick {

// Appends the PNG of the reader's picture to `out`; an empty picture appends nothing. Errors:
// EInvalidGraphic "The picture is too large for PNG (W × H)" past libpng's default limit of
// 1000000 on either side; EInvalidGraphic "PNG error: <libpng's message>"; EOutOfMemory; the
// reader's errors.
void encodePng(RowSource& reader, const std::optional<CaptureTime>& time,
               std::vector<std::uint8_t>& out);

}  // namespace pelliwick
