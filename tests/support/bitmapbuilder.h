// Windows bitmaps for the tests: pictures made in code, and bitmap files of every form, good or
// broken, written from them or field by field.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pelliwick::test {

using Bytes = std::string;

// Appends a field as bitmaps store it, little-endian.
void put16(Bytes& out, std::uint32_t v);
void put32(Bytes& out, std::uint32_t v);

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
    // From a colour written 0xRRGGBB.
    static constexpr Rgb fromHex(std::uint32_t value) {
        return {static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
                static_cast<std::uint8_t>(value)};
    }
};

// A picture, top row first.
struct Picture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<Rgb> pixels;
    Rgb at(std::uint32_t x, std::uint32_t y) const { return pixels[y * width + x]; }
    // One channel of a pixel: 0 red, 1 green, 2 blue.
    std::uint8_t at(std::uint32_t x, std::uint32_t y, int channel) const {
        const Rgb pixel = at(x, y);
        return channel == 0 ? pixel.r : channel == 1 ? pixel.g : pixel.b;
    }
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

// The sizes of the info headers known by name: OS/2's, Windows 3's and the V5 header.
enum Header : std::uint32_t { Os2 = 12, Win40 = 40, Win124 = 124 };

// Every field of a bitmap file, written as given: nothing is checked or made consistent, so that
// broken files are as easy to make as good ones. Pixel data is given already encoded.
struct BmpLayout {
    // 12 writes the OS/2 header; any other size writes the Windows fields, cut or padded with
    // zeros to it (at most 4096 bytes, so a header that claims more than a file holds is short).
    std::uint32_t infoSize = Header::Win40;
    std::int32_t width = 0;
    std::int32_t height = 0;  // negative: top-down
    std::uint16_t planes = 1;
    std::uint16_t bitCount = 24;
    std::uint32_t compression = 0;
    std::uint32_t imageSize = 0;
    std::uint32_t pixelsPerMetre = 2835;
    std::uint32_t colorsUsed = 0;
    std::vector<Rgb> palette;  // written as the colour table
    // Red, green, blue (and alpha): the first four inside a header of 52 bytes or more, missing
    // ones 0; after a shorter header all of them, when compression is 3.
    std::vector<std::uint32_t> masks{0, 0, 0};
    Bytes pixelData;
};
Bytes buildBmp(const BmpLayout& bmpLayout);

// The exact 24-bit twin the oracle is run on: bottom-up, padded rows, pixels-per-metre 0.
Bytes twin24(const Picture& picture);

// The smallest valid picture the converter takes: an uncompressed 24-bit bottom-up bitmap of the
// given size, pixels a fixed pattern.
Bytes tinyBitmap(std::uint32_t width = 3, std::uint32_t height = 2);
// A picture of noise, which JPEG cannot squeeze: its JPEG is about as large as its bitmap.
Bytes noiseBitmap(std::uint32_t width, std::uint32_t height, std::uint32_t seed);

// Stored pixel data of the plain forms. Rows come bottom row first unless topDown.
Bytes pack24(const Picture& picture, bool topDown, bool padded = true);
Bytes pack32(const Picture& picture, bool topDown, const std::vector<std::uint32_t>& masks);
Bytes pack16(const Picture& picture, bool topDown, const std::vector<std::uint32_t>& masks);
Bytes packIndexed(const Indexed& picture, unsigned bits, bool topDown);
// Run-length encodings (runs, absolute runs, end-of-line, end-of-bitmap), bottom row first.
Bytes encodeRle8(const Indexed& picture);
Bytes encodeRle4(const Indexed& picture);

}  // namespace pelliwick::test
