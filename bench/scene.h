// Game-like frames for the benchmarks, written as bottom-up 24-bit bitmaps. Deterministic.
//   Arena:   the benchmark screenshot: sky gradient, textured ground, hard-edged buildings and a
//            status bar, with pixel noise everywhere.
//   Indoor:  a dark corridor lit by coloured lamps, a weapon in the corner and a HUD with large
//            digits, a crosshair and lines of chat text.
//   Outdoor: a bright day: sky gradient with soft clouds, hazy hills, foliage-like noise and a
//            small HUD.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pelliwick::bench {

enum class Scene { Arena, Indoor, Outdoor };

// The scene a word names ("arena", "indoor", "outdoor"); false for any other word.
bool sceneFromWord(std::string_view word, Scene& scene);

// The bitmap file's bytes.
std::string makeSceneBitmap(std::uint32_t width, std::uint32_t height, Scene scene = Scene::Arena);

}  // namespace pelliwick::bench
