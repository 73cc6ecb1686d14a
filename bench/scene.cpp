#include "scene.h"

#include <cmath>

namespace pelliwick::bench {

namespace {

std::uint32_t hash(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

void put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

std::uint8_t clamp(double v) {
    return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

}  // namespace

std::string makeSceneBitmap(std::uint32_t width, std::uint32_t height) {
    const std::uint32_t stride = (width * 3 + 3) / 4 * 4;
    std::string file = "BM";
    put32(file, 54 + stride * height);
    put32(file, 0);
    put32(file, 54);
    put32(file, 40);
    put32(file, width);
    put32(file, height);
    put32(file, 1 | (24u << 16));
    put32(file, 0);
    put32(file, stride * height);
    put32(file, 0);
    put32(file, 0);
    put32(file, 0);
    put32(file, 0);
    file.reserve(file.size() + static_cast<std::size_t>(stride) * height);
    const double horizon = height * 0.45;
    for (std::uint32_t row = 0; row < height; ++row) {
        const std::uint32_t y = height - 1 - row;  // bottom-up
        const std::size_t start = file.size();
        for (std::uint32_t x = 0; x < width; ++x) {
            double r, g, b;
            const double noise = static_cast<double>(hash(y * 7919 + x) & 15) - 7.5;
            if (y < horizon) {
                const double t = y / horizon;
                r = 40 + 90 * t + 0.3 * noise;
                g = 70 + 100 * t + 0.3 * noise;
                b = 160 + 70 * t;
            } else {
                // Ground: large-scale waves plus fine texture, like grass or rock.
                const double wave = std::sin(x * 0.013 + y * 0.021) * 25 + std::sin(x * 0.11) * 8;
                const double grain = static_cast<double>(hash(x / 3 + (y / 3) * 4099) & 63) - 32;
                r = 90 + wave + grain * 0.6 + noise;
                g = 110 + wave * 0.8 + grain * 0.5 + noise;
                b = 60 + grain * 0.3;
            }
            // Buildings and pillars with hard edges.
            const std::uint32_t block = (x / 160) % 5;
            if (block == 2 && y > horizon - 200 + (x % 160) / 4 && y < horizon + 120) {
                r = 120 + ((x / 8 + y / 8) % 2) * 30 + noise;
                g = r - 10;
                b = r - 20;
            }
            // A status bar with text-like marks along the bottom.
            if (y > height - 60) {
                const bool mark = ((x / 6) % 3 != 0) && ((y / 4) % 3 != 0) && (hash(x / 12) & 1);
                r = mark ? 230 : 20;
                g = mark ? 220 : 20;
                b = mark ? 80 : 30;
            }
            file += static_cast<char>(clamp(b));
            file += static_cast<char>(clamp(g));
            file += static_cast<char>(clamp(r));
        }
        file.append(stride - (file.size() - start), '\0');
    }
    return file;
}

}  // namespace pelliwick::bench
