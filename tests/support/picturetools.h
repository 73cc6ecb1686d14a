// Pictures read back from result files by each format's reference decoder (djpeg, dwebp, avifdec,
// djxl; libpng for PNG), independent of our encoders, and how close one picture is to another.
#pragma once

#include <optional>
#include <string>

#include "support/bitmapbuilder.h"

namespace pelliwick::test {

// The picture in a binary PPM (P6, maximum 255), or nothing when the data is no such PPM.
std::optional<Picture> pictureFromPpm(const std::string& data);

// The picture in a PNG file as libpng reads it (as 8-bit RGB), or nothing when libpng refuses it.
std::optional<Picture> readPng(const std::string& path);

// The picture in the file as its format's reference decoder gives it, the format told by the
// extension (.jpg, .png, .webp, .avif, .jxl); nothing when the decoder fails.
std::optional<Picture> referenceDecode(const std::string& path);

// The peak signal-to-noise ratio between two pictures of one size, over all three channels, in
// decibels; infinity when they are equal.
double psnr(const Picture& a, const Picture& b);

}  // namespace pelliwick::test
