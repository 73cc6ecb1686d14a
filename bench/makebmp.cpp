// Writes bitmaps for the benchmarks.
//   makebmp OUT.bmp [WIDTH HEIGHT]      the game frame (1920 x 1080 unless given)
//   makebmp --claim OUT.bmp WIDTH HEIGHT  a 24-bit header that claims the size, with no pixels
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "scene.h"

namespace {

void put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

std::string claimBitmap(std::uint32_t width, std::uint32_t height) {
    std::string file = "BM";
    for (std::uint32_t v :
         {54u, 0u, 54u, 40u, width, height, 1u | (24u << 16), 0u, 0u, 0u, 0u, 0u, 0u}) {
        put32(file, v);
    }
    return file;
}

}  // namespace

int main(int argc, char** argv) {
    const bool claim = argc == 5 && std::string(argv[1]) == "--claim";
    if (!claim && argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: %s [--claim] OUT.bmp [WIDTH HEIGHT]\n", argv[0]);
        return 2;
    }
    const int first = claim ? 2 : 1;
    const bool sized = argc == first + 3;
    const auto width = static_cast<std::uint32_t>(sized ? std::atoi(argv[first + 1]) : 1920);
    const auto height = static_cast<std::uint32_t>(sized ? std::atoi(argv[first + 2]) : 1080);
    const std::string bmp =
        claim ? claimBitmap(width, height) : pelliwick::bench::makeSceneBitmap(width, height);
    std::ofstream out(argv[first], std::ios::binary);
    out.write(bmp.data(), static_cast<std::streamsize>(bmp.size()));
    return out ? 0 : 1;
}
