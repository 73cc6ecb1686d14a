// The smallest valid picture the converter takes: an uncompressed 24-bit bottom-up Windows bitmap.
#pragma once

#include <cstdint>
#include <string>

namespace pelliwick::test {

// A valid 24-bit bitmap of the given size, rows padded to four bytes, pixels a fixed pattern.
inline std::string tinyBitmap(std::uint32_t width = 3, std::uint32_t height = 2) {
    const std::uint32_t stride = (width * 3 + 3) / 4 * 4;
    const std::uint32_t dataSize = stride * height;
    std::string bmp;
    auto put16 = [&](std::uint32_t v) {
        bmp += static_cast<char>(v & 0xff);
        bmp += static_cast<char>((v >> 8) & 0xff);
    };
    auto put32 = [&](std::uint32_t v) {
        put16(v & 0xffff);
        put16(v >> 16);
    };
    bmp += "BM";
    put32(54 + dataSize);
    put32(0);
    put32(54);
    put32(40);
    put32(width);
    put32(height);
    put16(1);
    put16(24);
    put32(0);
    put32(dataSize);
    put32(2835);
    put32(2835);
    put32(0);
    put32(0);
    for (std::uint32_t i = 0; i < dataSize; ++i) {
        bmp += static_cast<char>(i * 37 % 251);
    }
    return bmp;
}

}  // namespace pelliwick::test
