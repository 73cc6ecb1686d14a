// Encoding a bitmap the way the conversion run does (PictureConverter::encodePicture on an open
// file), with the result saved under the format's extension for the reference tools to read.
#pragma once

#include <fcntl.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "os/uniquefd.h"
#include "picture/pictureconverter.h"
#include "support/bitmapbuilder.h"
#include "support/files.h"
#include "support/tempdir.h"

namespace pelliwick::test {

inline Bytes encodeBitmap(const TempDir& dir, const Bytes& bmp, const EncodeOptions& options) {
    const std::string in = dir / "source.bmp";
    writeFile(in, bmp);
    PictureConverter converter;
    converter.setSourcePicture(in);
    const UniqueFd fd(::open(in.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        throw std::runtime_error("cannot open " + in);
    }
    const std::vector<std::uint8_t> encoded = converter.encodePicture(fd.get(), options);
    return Bytes(encoded.begin(), encoded.end());
}

// Encodes and writes the result as `stem` plus the format's extension in `dir`; its path.
inline std::string encodeToFile(const TempDir& dir, const Bytes& bmp, const EncodeOptions& options,
                                const std::string& stem = "result") {
    const std::string path = dir / (stem + std::string(formatExtension(options.format)));
    writeFile(path, encodeBitmap(dir, bmp, options));
    return path;
}

// A small game-like frame: sky gradient, textured ground, hard-edged blocks, HUD marks.
inline Picture gameFrame(std::uint32_t width, std::uint32_t height) {
    Picture picture{width, height, {}};
    std::uint32_t state = 12345;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            const int grain = static_cast<int>(state >> 29) - 4;
            Rgb p;
            if (y < height / 2) {
                p = {static_cast<std::uint8_t>(60 + 100 * y / height),
                     static_cast<std::uint8_t>(90 + 120 * y / height), 220};
            } else {
                p = {static_cast<std::uint8_t>(90 + grain + (x / 16 % 2) * 12),
                     static_cast<std::uint8_t>(110 + grain), static_cast<std::uint8_t>(60 + grain)};
            }
            if (x % 80 > 50 && y > height / 3 && y < height * 3 / 4) {
                p = {150, 140, 130};
            }
            if (y > height - 16 && (x / 4) % 3 != 0 && (y / 3) % 2 == 0) {
                p = {240, 220, 80};
            }
            picture.pixels.push_back(p);
        }
    }
    return picture;
}

}  // namespace pelliwick::test
