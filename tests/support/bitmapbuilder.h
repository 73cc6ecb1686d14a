// Test support for the converter: pictures made in code, Windows bitmaps of every form written
// from them, and the reference tools (cjpeg, djpeg) as oracles.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/tempdir.h"

namespace pelliwick::test {

using Bytes = std::string;

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// A picture, top row first.
struct Picture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<Rgb> pixels;
    Rgb at(std::uint32_t x, std::uint32_t y) const { return pixels[y * width + x]; }
};

// Palette indices, top row first.
struct Indexed {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> indices;
    std::vector<Rgb> palette;
    Picture picture() const;
};

Picture makePicture(std::uint32_t width, std::uint32_t height, std::uint32_t seed);
Indexed makeIndexed(std::uint32_t width, std::uint32_t height, unsigned colours,
                    std::uint32_t seed);

enum class Header { Os2, Win40, Win124 };

// Everything that goes into a bitmap file; pixel data is given already encoded.
struct BmpLayout {
    Header header = Header::Win40;
    std::int32_t width = 0;
    std::int32_t height = 0;  // negative: top-down
    std::uint16_t planes = 1;
    std::uint16_t bitCount = 24;
    std::uint32_t compression = 0;
    std::uint32_t imageSize = 0;
    std::uint32_t colorsUsed = 0;
    std::vector<Rgb> palette;              // written as the colour table
    std::array<std::uint32_t, 3> masks{};  // red, green, blue; written when compression is 3
    Bytes pixelData;
};
Bytes buildBmp(const BmpLayout& bmpLayout);

// The exact 24-bit twin the oracle is run on: bottom-up, padded rows, pixels-per-metre 0.
Bytes twin24(const Picture& picture);

// Stored pixel data of the plain forms. Rows come bottom row first unless topDown.
Bytes pack24(const Picture& picture, bool topDown, bool padded = true);
Bytes pack32(const Picture& picture, bool topDown, const std::array<std::uint32_t, 3>& masks);
Bytes pack16(const Picture& picture, bool topDown, const std::array<std::uint32_t, 3>& masks);
Bytes packIndexed(const Indexed& picture, unsigned bits, bool topDown);
// Run-length encodings (runs, absolute runs, end-of-line, end-of-bitmap), bottom row first.
Bytes encodeRle8(const Indexed& picture);
Bytes encodeRle4(const Indexed& picture);

// cjpeg -quality 90 -dct float of a bitmap; the JPEG's bytes.
Bytes cjpegReference(const TempDir& dir, const Bytes& bmp);
// The picture djpeg decodes from a JPEG.
Picture djpegDecode(const TempDir& dir, const Bytes& jpeg);

}  // namespace pelliwick::test
