// The EXIF block that carries a capture time into a result: a little-endian TIFF structure with
// DateTime in its first IFD and, in its EXIF IFD, ExifVersion 0232, DateTimeOriginal and the
// offsets from UTC (OffsetTime, OffsetTimeOriginal). Times are local, "YYYY:MM:DD HH:MM:SS";
// offsets "+HH:MM", seconds of an offset dropped. Each container wraps the block its own way:
// JPEG's APP1 segment puts "Exif\0\0" before it, WebP's EXIF chunk holds it as it is, AVIF's Exif
// item and JPEG XL's Exif box put a four-byte offset before it.
#pragma once

#include <cstdint>
#include <vector>

#include "picture/capturetime.h"

namespace pelliwick {

// The block for `time`; empty when its local time cannot be written (see localCalendarTime).
std::vector<std::uint8_t> exifBlock(const CaptureTime& time);

}  // namespace pelliwick
