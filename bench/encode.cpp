// Encodes a bitmap with the program's own encoders, as the conversion run will, and prints how
// long one encoding took (the median of the runs, reading the bitmap included), in milliseconds.
//   pelliwick-encode FORMAT[:QUALITY[:THREADS[:MIB]]] IN.bmp OUT [RUNS]
//   pelliwick-encode --default-quality FORMAT     prints the format's default quality (0: none)
// FORMAT is a format's word (jpeg, png, webp, avif, jxl); without QUALITY its default is used.
// THREADS are the encoder's own (1 by default); MIB the address space the encoder helper may take
// for the picture beyond what it has mapped (by default what the run gives it).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "base/exceptions.h"
#include "os/uniquefd.h"
#include "picture/pictureconverter.h"

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--default-quality") {
        const auto format = pelliwick::formatFromWord(argv[2]);
        if (!format) {
            std::fprintf(stderr, "%s: no such format: %s\n", argv[0], argv[2]);
            return 2;
        }
        std::printf("%d\n", pelliwick::defaultQuality(*format).value_or(0));
        return 0;
    }
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: %s FORMAT[:QUALITY[:THREADS[:MIB]]] IN.bmp OUT [RUNS]\n",
                     argv[0]);
        return 2;
    }
    const std::string choice = argv[1];
    const std::size_t colon = choice.find(':');
    const auto format = pelliwick::formatFromWord(choice.substr(0, colon));
    if (!format) {
        std::fprintf(stderr, "%s: no such format: %s\n", argv[0], argv[1]);
        return 2;
    }
    pelliwick::EncodeOptions options;
    options.format = *format;
    if (colon != std::string::npos) {
        options.quality = std::atoi(choice.c_str() + colon + 1);
        const std::size_t threads = choice.find(':', colon + 1);
        if (threads != std::string::npos) {
            options.threads = static_cast<unsigned>(std::max(1, std::atoi(&choice[threads + 1])));
            const std::size_t mib = choice.find(':', threads + 1);
            if (mib != std::string::npos) {
                options.limits.addressSpace = std::strtoull(&choice[mib + 1], nullptr, 10) << 20;
            }
        }
    }
    const int runs = argc == 5 ? std::max(1, std::atoi(argv[4])) : 1;
    pelliwick::PictureConverter converter;
    converter.setSourcePicture(argv[2]);
    std::vector<double> times;
    std::vector<std::uint8_t> encoded;
    try {
        for (int i = 0; i < runs; ++i) {
            const pelliwick::UniqueFd in(::open(argv[2], O_RDONLY | O_CLOEXEC));
            if (!in) {
                std::fprintf(stderr, "%s: cannot open %s\n", argv[0], argv[2]);
                return 1;
            }
            const auto start = std::chrono::steady_clock::now();
            encoded = converter.encodePicture(in.get(), options);
            times.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
        }
    } catch (const pelliwick::Exception& error) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
        return 1;
    }
    std::ofstream out(argv[3], std::ios::binary);
    out.write(reinterpret_cast<const char*>(encoded.data()),
              static_cast<std::streamsize>(encoded.size()));
    if (!out) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[3]);
        return 1;
    }
    std::nth_element(times.begin(), times.begin() + static_cast<long>(times.size() / 2),
                     times.end());
    std::printf("%.1f\n", times[times.size() / 2]);
    return 0;
}
