// The reference JPEG tools of libjpeg as oracles, independent of the converter: cjpeg for the JPEG
// a bitmap should give, djpeg for the picture a JPEG holds.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "support/bitmapbuilder.h"
#include "support/tempdir.h"

namespace pelliwick::test {

// cjpeg -quality Q -dct float of a bitmap; the JPEG's bytes.
Bytes cjpegReference(const TempDir& dir, const Bytes& bmp, int quality = 90);

// The picture djpeg decodes from a JPEG's bytes; throws std::runtime_error when djpeg fails.
Picture djpegDecode(const TempDir& dir, const Bytes& jpeg);

// The picture in the JPEG file, or nothing when it is no complete JPEG: djpeg fails or warns about
// the data.
std::optional<Picture> djpeg(const std::string& jpegPath);

// djpeg over many JPEG files (paths without line breaks), in order: one shell starts every djpeg,
// which spares a shell and a scratch folder per file when there are hundreds to decode.
std::vector<std::optional<Picture>> djpegEach(const std::vector<std::string>& jpegPaths);

// Whether djpeg reads the file through, warnings or not.
bool djpegReads(const std::string& jpegPath);

// Whether the file starts and ends as a JPEG does, without decoding it.
bool isJpeg(const std::string& path);

}  // namespace pelliwick::test
