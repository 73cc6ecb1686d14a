/*
 * Builds Windows bitmap files in memory for tests. Generated pictures depend on nothing but their
 * arguments, so a test sees the same bytes on each run. A picture goes through a packing or
 * run-length function to become stored rows, and buildBmp puts the headers, masks and colour table
 * in front; the tiny and noise bitmaps skip the picture and fill the row bytes directly. Since
 * headers and pixel data are made apart, the caller must keep size, depth and compression in step.
 */
#include "support/bitmapbuilder.h"

#include <algorithm>
#include <bit>

namespace pelliwick::test {

void put16(Bytes& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(Bytes& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

namespace {
// Pads from the row's own start: three 24-bit pixels take 9 bytes and get 3 zeros.
void padRow(Bytes& out, std::size_t rowStart) {
    while ((out.size() - rowStart) % 4 != 0) {
        out += '\0';
    }
}

// Rows in stored order: bottom row first unless top-down.
std::uint32_t pictureRow(std::uint32_t stored, std::uint32_t height, bool topDown) {
    return topDown ? stored : height - 1 - stored;
}

// Gives repeatable pseudo-random bits by arithmetic that wraps at 32 bits. Every step can be
// undone, so different inputs give different results; 0 stays 0.
std::uint32_t hash(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

std::uint32_t placeChannel(std::uint8_t value, std::uint32_t mask) {
    // A shift by the 32 zero bits of an empty mask would be undefined.
    if (mask == 0) {
        return 0;
    }
    const int shift = std::countr_zero(mask);
    // The mask's set bits must be contiguous. For mask 0x07E0 the shift is 5 and the width 6, so
    // 255 becomes 255 >> 2 = 63 and lands as 0x07E0.
    const int bits = std::bit_width(mask >> shift);
    const std::uint32_t scaled = bits >= 8 ? static_cast<std::uint32_t>(value) << (bits - 8)
                                           : static_cast<std::uint32_t>(value) >> (8 - bits);
    return (scaled << shift) & mask;
}

}  // namespace

Picture Indexed::picture() const {
    Picture result{width, height, {}};
    for (std::uint8_t index : indices) {
        result.pixels.push_back(index < palette.size() ? palette[index] : Rgb{});
    }
    return result;
}

// Smooth gradients with some texture and a few sharp edges, like a game's frame.
Picture makePicture(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
    Picture picture{width, height, {}};
    picture.pixels.reserve(static_cast<std::size_t>(width) * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t noise = hash(seed * 7919 + y * 65537 + x) & 31;
            const bool edge = ((x / 7) + (y / 5)) % 3 == 0;
            // Red wraps where noise carries it past 255: at width 100 and x 99 the ramp is 249, so
            // noise of 31 gives 24. Flipping green's top bit in some 7 by 5 blocks makes the sharp
            // edges.
            picture.pixels.push_back(
                Rgb{static_cast<std::uint8_t>((x * 255 / (width + 1) + noise) & 0xFF),
                    static_cast<std::uint8_t>((y * 255 / (height + 1)) ^ (edge ? 0x80 : 0)),
                    static_cast<std::uint8_t>((x + y + seed + noise) & 0xFF)});
        }
    }
    return picture;
}

Indexed makeIndexed(std::uint32_t width, std::uint32_t height, unsigned colours,
                    std::uint32_t seed) {
    Indexed picture{width, height, {}, {}};
    for (unsigned i = 0; i < colours; ++i) {
        const std::uint32_t h = hash(seed + i);
        picture.palette.push_back(Rgb{static_cast<std::uint8_t>(h),
                                      static_cast<std::uint8_t>(h >> 8),
                                      static_cast<std::uint8_t>(h >> 16)});
    }
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // Runs of one colour mixed with single pixels, so run-length forms use both modes.
            const std::uint32_t h = hash(seed ^ (y * 977 + x / 4));
            // Blocks of four pixels in a row share h. When h is odd the whole block takes one
            // colour; otherwise each pixel draws its own.
            const std::uint32_t index = (h & 1) ? (h >> 8) : hash(seed + y * 131 + x);
            // colours must be 1 to 256: 0 would divide by zero, and more would not fit a byte.
            picture.indices.push_back(static_cast<std::uint8_t>(index % colours));
        }
    }
    return picture;
}

Bytes buildBmp(const BmpLayout& bmpLayout) {
    // Collects all that lies between the 14-byte file header and the pixels, so that the pixel
    // offset can be taken from its real size.
    Bytes info;
    const bool os2 = bmpLayout.infoSize == Header::Os2;
    put32(info, bmpLayout.infoSize);
    if (os2) {
        put16(info, static_cast<std::uint32_t>(bmpLayout.width));
        put16(info, static_cast<std::uint32_t>(bmpLayout.height));
        put16(info, bmpLayout.planes);
        put16(info, bmpLayout.bitCount);
    } else {
        put32(info, static_cast<std::uint32_t>(bmpLayout.width));
        put32(info, static_cast<std::uint32_t>(bmpLayout.height));
        put16(info, bmpLayout.planes);
        put16(info, bmpLayout.bitCount);
        put32(info, bmpLayout.compression);
        put32(info, bmpLayout.imageSize);
        put32(info, bmpLayout.pixelsPerMetre);
        put32(info, bmpLayout.pixelsPerMetre);
        put32(info, bmpLayout.colorsUsed);
        put32(info, 0);
        const bool masksInside = bmpLayout.infoSize >= 52;
        if (masksInside) {
            for (std::size_t i = 0; i < 4; ++i) {
                put32(info, i < bmpLayout.masks.size() ? bmpLayout.masks[i] : 0);
            }
        }
        // Cuts or pads to the claimed size: with masks inside, 56 bytes are written, so 52 loses
        // the fourth mask and 124 gains 68 zeros. Masks that follow a shorter header must be added
        // after this, or they would be cut off.
        info.resize(std::min<std::uint32_t>(bmpLayout.infoSize, 4096), '\0');
        if (!masksInside && bmpLayout.compression == 3) {
            for (std::uint32_t mask : bmpLayout.masks) {
                put32(info, mask);
            }
        }
    }
    for (const Rgb& c : bmpLayout.palette) {
        info += static_cast<char>(c.b);
        info += static_cast<char>(c.g);
        info += static_cast<char>(c.r);
        if (!os2) {
            info += '\0';
        }
    }
    Bytes file = "BM";
    // With a 40-byte header and no palette or masks this is 54. The file size below also comes
    // from real lengths, not from the layout.
    const auto offset = static_cast<std::uint32_t>(14 + info.size());
    put32(file, static_cast<std::uint32_t>(offset + bmpLayout.pixelData.size()));
    put32(file, 0);
    put32(file, offset);
    return file + info + bmpLayout.pixelData;
}

Bytes twin24(const Picture& picture) {
    BmpLayout bmpLayout;
    bmpLayout.width = static_cast<std::int32_t>(picture.width);
    bmpLayout.height = static_cast<std::int32_t>(picture.height);
    bmpLayout.pixelData = pack24(picture, false);
    bmpLayout.imageSize = static_cast<std::uint32_t>(bmpLayout.pixelData.size());
    bmpLayout.pixelsPerMetre = 0;  // the twin alone has 0 here, as the oracle's bitmaps do
    return buildBmp(bmpLayout);
}

Bytes tinyBitmap(std::uint32_t width, std::uint32_t height) {
    BmpLayout bmpLayout;
    bmpLayout.width = static_cast<std::int32_t>(width);
    bmpLayout.height = static_cast<std::int32_t>(height);
    // Rows are rounded up to four bytes: width 3 gives 9, stored as 12, so the default 3 by 2
    // picture has 24 bytes. The pattern runs through the padding too.
    const std::uint32_t dataSize = (width * 3 + 3) / 4 * 4 * height;
    for (std::uint32_t i = 0; i < dataSize; ++i) {
        bmpLayout.pixelData += static_cast<char>(i * 37 % 251);
    }
    bmpLayout.imageSize = dataSize;
    return buildBmp(bmpLayout);
}

Bytes noiseBitmap(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
    BmpLayout bmpLayout;
    bmpLayout.width = static_cast<std::int32_t>(width);
    bmpLayout.height = static_cast<std::int32_t>(height);
    const std::uint32_t stride = (width * 3 + 3) / 4 * 4;
    bmpLayout.pixelData.resize(static_cast<std::size_t>(stride) * height);
    std::uint32_t state = seed * 2654435761u + 1;
    for (char& c : bmpLayout.pixelData) {
        state = state * 1664525u + 1013904223u;
        // The top byte is used because the low bits of such a generator repeat after short cycles.
        c = static_cast<char>(state >> 24);
    }
    return buildBmp(bmpLayout);
}

Bytes pack24(const Picture& picture, bool topDown, bool padded) {
    Bytes out;
    for (std::uint32_t s = 0; s < picture.height; ++s) {
        const std::size_t start = out.size();
        const std::uint32_t y = pictureRow(s, picture.height, topDown);
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            const Rgb c = picture.at(x, y);
            out += static_cast<char>(c.b);
            out += static_cast<char>(c.g);
            out += static_cast<char>(c.r);
        }
        if (padded) {
            padRow(out, start);
        }
    }
    return out;
}

// Reads three masks, so the vector must hold at least that many; a fourth is not looked at and its
// bits count as unused. Rows need no padding at 4 bytes a pixel.
Bytes pack32(const Picture& picture, bool topDown, const std::vector<std::uint32_t>& masks) {
    Bytes out;
    for (std::uint32_t s = 0; s < picture.height; ++s) {
        const std::uint32_t y = pictureRow(s, picture.height, topDown);
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            const Rgb c = picture.at(x, y);
            // The unused bits carry noise, which the reader must ignore.
            std::uint32_t unused = ~(masks[0] | masks[1] | masks[2]);
            std::uint32_t v = (hash(x * 31 + y) & unused) | placeChannel(c.r, masks[0]) |
                              placeChannel(c.g, masks[1]) | placeChannel(c.b, masks[2]);
            put32(out, v);
        }
    }
    return out;
}

Bytes pack16(const Picture& picture, bool topDown, const std::vector<std::uint32_t>& masks) {
    Bytes out;
    for (std::uint32_t s = 0; s < picture.height; ++s) {
        const std::size_t start = out.size();
        const std::uint32_t y = pictureRow(s, picture.height, topDown);
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            const Rgb c = picture.at(x, y);
            // Masks must lie in the low 16 bits, as put16 drops the rest.
            put16(out, placeChannel(c.r, masks[0]) | placeChannel(c.g, masks[1]) |
                           placeChannel(c.b, masks[2]));
        }
        padRow(out, start);
    }
    return out;
}

// bits must divide 8, or used would step past 8 without a byte being written, and indices must fit
// in bits, or they spill into the pixel before.
Bytes packIndexed(const Indexed& picture, unsigned bits, bool topDown) {
    Bytes out;
    for (std::uint32_t s = 0; s < picture.height; ++s) {
        const std::size_t start = out.size();
        const std::uint32_t y = pictureRow(s, picture.height, topDown);
        unsigned byte = 0;
        unsigned used = 0;
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            byte = (byte << bits) | picture.indices[y * picture.width + x];
            used += bits;
            if (used == 8) {
                out += static_cast<char>(byte);
                byte = 0;
                used = 0;
            }
        }
        if (used > 0) {
            // Moves the last pixels to the high bits: three 4-bit indices 1, 2, 3 become 12 30,
            // then padding.
            out += static_cast<char>(byte << (8 - used));
        }
        padRow(out, start);
    }
    return out;
}

namespace {

// Shared by both run-length forms: runs of 3 or more equal pixels (or, for 4 bits, of an
// alternating pair) become encoded runs, the rest absolute runs of 3 or more, or short runs.
Bytes encodeRle(const Indexed& picture, bool four) {
    Bytes out;
    const std::uint32_t w = picture.width;
    for (std::uint32_t s = 0; s < picture.height; ++s) {
        const std::uint8_t* row = &picture.indices[(picture.height - 1 - s) * w];
        std::uint32_t x = 0;
        while (x < w) {
            std::uint32_t run = 1;
            while (x + run < w && run < 255 && row[x + run] == row[x]) {
                ++run;
            }
            // Absolute runs need at least 3 pixels, since 0 followed by 0, 1 or 2 means end of
            // line, end of bitmap or a move. The last one or two pixels of a row therefore go out
            // as runs of one.
            if (run >= 3 || w - x < 3) {
                const std::uint32_t n = run >= 3 ? run : 1;
                out += static_cast<char>(n);
                out += static_cast<char>(four ? (row[x] << 4) | row[x] : row[x]);
                x += n;
                continue;
            }
            // Absolute run up to the next run of three.
            std::uint32_t n = 0;
            // At least one pixel is taken, because a run of three at x was handled above. In the
            // row 1 2 3 3 3 it stops at n = 2; those two go out as single runs 01 01 01 02,
            // followed by 03 03 in the 8-bit form.
            while (
                x + n < w && n < 255 &&
                !(x + n + 2 < w && row[x + n] == row[x + n + 1] && row[x + n] == row[x + n + 2])) {
                ++n;
            }
            if (n < 3) {
                for (std::uint32_t i = 0; i < n; ++i) {
                    out += '\1';
                    out += static_cast<char>(four ? (row[x + i] << 4) : row[x + i]);
                }
                x += n;
                continue;
            }
            out += '\0';
            out += static_cast<char>(n);
            Bytes data;
            for (std::uint32_t i = 0; i < n; ++i) {
                if (!four) {
                    data += static_cast<char>(row[x + i]);
                } else if (i % 2 == 0) {
                    data += static_cast<char>(row[x + i] << 4);
                } else {
                    data.back() = static_cast<char>(data.back() | row[x + i]);
                }
            }
            // Absolute data must end on an even byte count: three 8-bit pixels get a zero, three
            // 4-bit ones fill two bytes and need none.
            if (data.size() % 2 != 0) {
                data += '\0';
            }
            out += data;
            x += n;
        }
        out += '\0';
        out += '\0';
    }
    out += '\0';
    out += '\1';
    return out;
}

}  // namespace

Bytes encodeRle8(const Indexed& picture) {
    return encodeRle(picture, false);
}
// Indices must be below 16, as each pixel has four bits.
Bytes encodeRle4(const Indexed& picture) {
    return encodeRle(picture, true);
}

}  // namespace pelliwick::test
