// A game-like 1920×1080 frame for the benchmarks: sky gradient, textured ground, hard-edged
// shapes and a status bar, written as a bottom-up 24-bit bitmap. Deterministic.
#pragma once

#include <cstdint>
#include <string>

namespace pelliwick::bench {

// The bitmap file's bytes.
std::string makeSceneBitmap(std::uint32_t width, std::uint32_t height);

}  // namespace pelliwick::bench
