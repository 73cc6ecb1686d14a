// The encoder helper as tests meet it: a picture slow enough to encode for a test to find the
// helper at work, and finding it.
#pragma once

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "support/bitmapbuilder.h"

namespace pelliwick::test {

// A picture of noise, the slowest to encode.
inline Bytes noiseBitmap(std::uint32_t width, std::uint32_t height) {
    Picture picture{width, height, {}};
    std::uint32_t state = 2463534242u;
    picture.pixels.resize(std::size_t{width} * height);
    for (Rgb& pixel : picture.pixels) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        pixel = {static_cast<std::uint8_t>(state), static_cast<std::uint8_t>(state >> 8),
                 static_cast<std::uint8_t>(state >> 16)};
    }
    return twin24(picture);
}

// A helper this process started that has taken its signals in hand (SIGSEGV caught, SIGTERM
// ignored), so that it is encoding; 0 while there is none.
inline pid_t encodingHelper() {
    DIR* proc = opendir("/proc");
    pid_t found = 0;
    for (dirent* entry; found == 0 && proc != nullptr && (entry = readdir(proc)) != nullptr;) {
        const pid_t pid = std::atoi(entry->d_name);
        std::ifstream status("/proc/" + std::string(entry->d_name) + "/status");
        std::string line;
        bool ours = false;
        bool named = false;
        unsigned long long ignored = 0;
        unsigned long long caught = 0;
        while (pid > 0 && std::getline(status, line)) {
            if (line == "Name:\tpelliwick-encod") {
                named = true;
            } else if (line.rfind("PPid:\t", 0) == 0) {
                ours = std::atoi(line.c_str() + 6) == getpid();
            } else if (line.rfind("SigIgn:\t", 0) == 0) {
                ignored = std::stoull(line.substr(8), nullptr, 16);
            } else if (line.rfind("SigCgt:\t", 0) == 0) {
                caught = std::stoull(line.substr(8), nullptr, 16);
            }
        }
        const auto bit = [](int signal) { return 1ULL << (signal - 1); };
        if (named && ours && (ignored & bit(SIGTERM)) != 0 && (caught & bit(SIGSEGV)) != 0) {
            found = pid;
        }
    }
    if (proc != nullptr) {
        closedir(proc);
    }
    return found;
}

}  // namespace pelliwick::test
