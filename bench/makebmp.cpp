// Writes bitmaps for the benchmarks.
//   makebmp [--scene arena|indoor|outdoor] OUT.bmp [WIDTH HEIGHT]
//                                      a game frame (the arena, 1920 x 1080, unless given)
//   makebmp --claim OUT.bmp WIDTH HEIGHT  a 24-bit header that claims the size, with no pixels
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "scene.h"

namespace {

// Appends the value low byte first, the order BMP headers use: 54 becomes the bytes 36 00 00 00 in
// hex.
void put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

// The two letters and thirteen 32-bit values make 2 + 13 * 4 = 54 bytes, which is also the file
// size and the pixel offset written in them. The seventh value packs two 16-bit fields, 1 plane
// and 24 bits a pixel.
std::string claimBitmap(std::uint32_t width, std::uint32_t height) {
    std::string file = "BM";
    for (std::uint32_t v :
         {54u, 0u, 54u, 40u, width, height, 1u | (24u << 16), 0u, 0u, 0u, 0u, 0u, 0u}) {
        put32(file, v);
    }
    return file;
}

// Returns the exit status, so that main can end with it directly; 2 keeps a wrong call apart from
// the 1 of a failed write.
int usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s [--scene arena|indoor|outdoor] OUT.bmp [WIDTH HEIGHT]\n"
                 "       %s --claim OUT.bmp WIDTH HEIGHT\n",
                 program, program);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    bool claim = false;
    pelliwick::bench::Scene scene = pelliwick::bench::Scene::Arena;
    if (!args.empty() && args[0] == "--claim") {
        claim = true;
        // Dropping the option here, and the option with its word below, leaves the output path at
        // args[0] in all forms.
        args.erase(args.begin());
    } else if (args.size() >= 2 && args[0] == "--scene") {
        if (!pelliwick::bench::sceneFromWord(args[1], scene)) {
            return usage(argv[0]);
        }
        args.erase(args.begin(), args.begin() + 2);
    }
    // After the options are gone, a claim needs path, width and height, while a scene takes the
    // path alone or all three. A width without a height leaves two arguments and is refused.
    if ((claim && args.size() != 3) || (args.size() != 1 && args.size() != 3)) {
        return usage(argv[0]);
    }
    const bool sized = args.size() == 3;
    const auto width = static_cast<std::uint32_t>(sized ? std::atoi(args[1].c_str()) : 1920);
    const auto height = static_cast<std::uint32_t>(sized ? std::atoi(args[2].c_str()) : 1080);
    const std::string bmp = claim ? claimBitmap(width, height)
                                  : pelliwick::bench::makeSceneBitmap(width, height, scene);
    std::ofstream out(args[0], std::ios::binary);
    out.write(bmp.data(), static_cast<std::streamsize>(bmp.size()));
    // A file that could not be opened leaves the stream failed, which gives 1.
    return out ? 0 : 1;
}
