/*
 * Renders a frame by asking a colour function about each pixel and packing the answers into the
 * bytes of a BMP file. makeSceneBitmap picks the arena, indoor or outdoor function, and
 * writeBitmap writes the header and then calls it row by row. Each scene function paints in
 * layers, later ones covering or tinting earlier ones, so the order of its blocks matters. No
 * state passes between pixels: the noise comes from hashing coordinates, so the same size and
 * scene give the same bytes.
 */
#include "scene.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

namespace pelliwick::bench {

namespace {

struct Colour {
    double r = 0;
    double g = 0;
    double b = 0;
};

// Mixes the bits by shifts and multiplications that wrap at 32 bits, so that neighbouring inputs
// give unrelated outputs. Zero maps to zero.
std::uint32_t hash(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// Low byte first: 1080, which is 0x438, becomes 38 04 00 00.
void put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

// The scenes may overshoot 0..255 when they add noise and light. The limits must come before the
// cast, as converting a double outside the type's range is undefined; fractions are cut off, so
// 119.5 gives 119.
std::uint8_t clamp(double v) {
    return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// `pixel(x, y)` gives the colour at column x of row y, row 0 at the top.
std::string writeBitmap(std::uint32_t width, std::uint32_t height,
                        const std::function<Colour(std::uint32_t, std::uint32_t)>& pixel) {
    // BMP rows are padded to a multiple of four bytes. A width of 5 needs 15 bytes and gets (15 +
    // 3) / 4 * 4 = 16; a width of 1920 needs 5760 and gets no padding.
    const std::uint32_t stride = (width * 3 + 3) / 4 * 4;
    std::string file = "BM";
    put32(file, 54 + stride * height);
    put32(file, 0);
    put32(file, 54);
    put32(file, 40);
    put32(file, width);
    put32(file, height);
    // Two 16-bit fields in one word: 1 plane in the low half, 24 bits a pixel in the high half.
    put32(file, 1 | (24u << 16));
    put32(file, 0);
    put32(file, stride * height);
    put32(file, 0);
    put32(file, 0);
    put32(file, 0);
    put32(file, 0);
    // The pixels are appended byte by byte, so the room is taken once here instead of in repeated
    // growth.
    file.reserve(file.size() + static_cast<std::size_t>(stride) * height);
    for (std::uint32_t row = 0; row < height; ++row) {
        const std::uint32_t y = height - 1 - row;  // bottom-up
        const std::size_t start = file.size();
        for (std::uint32_t x = 0; x < width; ++x) {
            const Colour c = pixel(x, y);
            // The format stores blue first, then green, then red.
            file += static_cast<char>(clamp(c.b));
            file += static_cast<char>(clamp(c.g));
            file += static_cast<char>(clamp(c.r));
        }
        // Fills the row up to the stride, counted from where this row began; without it the
        // following rows would be skewed.
        file.append(stride - (file.size() - start), '\0');
    }
    return file;
}

// Paints sky or ground first, then the blocks over both, then the status bar over everything.
Colour arena(std::uint32_t x, std::uint32_t y, std::uint32_t height) {
    double r, g, b;
    // At a height of 1080 the horizon lies at 486.
    const double horizon = height * 0.45;
    // From -7.5 to 7.5, centred on zero so that the noise does not shift the average brightness.
    const double noise = static_cast<double>(hash(y * 7919 + x) & 15) - 7.5;
    if (y < horizon) {
        const double t = y / horizon;
        r = 40 + 90 * t + 0.3 * noise;
        g = 70 + 100 * t + 0.3 * noise;
        b = 160 + 70 * t;
    } else {
        // Ground: large-scale waves plus fine texture, like grass or rock.
        const double wave = std::sin(x * 0.013 + y * 0.021) * 25 + std::sin(x * 0.11) * 8;
        // Integer division gives each 3 x 3 square of pixels one value, from -32 to 31.
        const double grain = static_cast<double>(hash(x / 3 + (y / 3) * 4099) & 63) - 32;
        r = 90 + wave + grain * 0.6 + noise;
        g = 110 + wave * 0.8 + grain * 0.5 + noise;
        b = 60 + grain * 0.3;
    }
    // Buildings and pillars with hard edges.
    const std::uint32_t block = (x / 160) % 5;
    // One 160-pixel column in five holds a building: x from 320 to 479, then 1120 to 1279. Its top
    // edge slants, dropping one pixel for every four across, up to 39.
    if (block == 2 && y > horizon - 200 + (x % 160) / 4 && y < horizon + 120) {
        // A checkerboard of 8-pixel squares, 120 and 150 bright before the noise.
        r = 120 + ((x / 8 + y / 8) % 2) * 30 + noise;
        g = r - 10;
        b = r - 20;
    }
    // A status bar with text-like marks along the bottom.
    if (y > height - 60) {
        // Two of every three 6-pixel columns and two of every three 4-pixel rows can carry ink;
        // the hash then blanks some 12-pixel stretches, which breaks the pattern up like words.
        const bool mark = ((x / 6) % 3 != 0) && ((y / 4) % 3 != 0) && (hash(x / 12) & 1);
        r = mark ? 230 : 20;
        g = mark ? 220 : 20;
        b = mark ? 80 : 30;
    }
    return {r, g, b};
}

// Smooth noise in 0..1 over cells of `cell` pixels.
double valueNoise(double x, double y, double cell, std::uint32_t seed) {
    const double fx = x / cell;
    const double fy = y / cell;
    // The cast rounds down only for values that are not negative, which holds for the pixel
    // coordinates passed in.
    const auto ix = static_cast<std::uint32_t>(fx);
    const auto iy = static_cast<std::uint32_t>(fy);
    const double tx = fx - ix;
    const double ty = fy - iy;
    const auto at = [&](std::uint32_t cx, std::uint32_t cy) {
        // A corner's value depends on its grid position and the seed alone, so adjoining cells
        // agree on the corners they share and the noise has no jumps between them.
        return (hash(cx * 73856093U ^ cy * 19349663U ^ seed) & 1023) / 1023.0;
    };
    // Eases the blend so that its slope is zero at both cell edges, which hides the grid: 0.25
    // becomes 0.15625, while 0.5 stays 0.5.
    const double sx = tx * tx * (3 - 2 * tx);
    const double sy = ty * ty * (3 - 2 * ty);
    const double top = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * sx;
    const double bottom = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * sx;
    return top + (bottom - top) * sy;
}

// Adds three layers of halving cell size, each with its own seed. The weights sum to 1, so the
// result stays in 0..1. A cell of 220 gives layers of 220, 110 and 55 pixels.
double fractalNoise(double x, double y, double cell, std::uint32_t seed) {
    return 0.55 * valueNoise(x, y, cell, seed) + 0.3 * valueNoise(x, y, cell / 2, seed + 1) +
           0.15 * valueNoise(x, y, cell / 4, seed + 2);
}

// A 5 × 7 font of the digits, one row of five bits a byte, top row first.
constexpr std::uint8_t kDigits[10][7] = {
    {14, 17, 19, 21, 25, 17, 14}, {4, 12, 4, 4, 4, 4, 14},  {14, 17, 1, 2, 4, 8, 31},
    {31, 2, 4, 2, 1, 17, 14},     {2, 6, 10, 18, 31, 2, 2}, {31, 16, 30, 1, 1, 17, 14},
    {6, 8, 16, 30, 17, 17, 14},   {31, 1, 2, 4, 8, 8, 8},   {14, 17, 17, 14, 17, 17, 14},
    {14, 17, 17, 15, 1, 2, 12},
};

// Whether (x, y) falls on the ink of `text` (digits and spaces) drawn at (left, top), each font
// pixel `scale` pixels wide, one blank column between characters.
bool onDigits(const char* text, std::uint32_t left, std::uint32_t top, std::uint32_t scale,
              std::uint32_t x, std::uint32_t y) {
    // There is no test for the right edge here; the walk through the text below finds it. The
    // vertical test keeps the font row within 0..6.
    if (x < left || y < top || y >= top + 7 * scale) {
        return false;
    }
    const std::uint32_t column = (x - left) / scale;
    // Six columns a character: five of glyph and one blank.
    const std::uint32_t index = column / 6;
    // Walking to the index stops at the terminator, so a pixel to the right of the text ends in
    // false and never reads past the string.
    for (std::uint32_t i = 0; text[i] != '\0'; ++i) {
        if (i == index) {
            const char c = text[i];
            const std::uint32_t bit = column % 6;
            if (c < '0' || c > '9' || bit == 5) {
                return false;
            }
            // Bit 4 is the leftmost column. The top row of '1' is 4, binary 00100, so only column
            // 2 has ink there.
            return (kDigits[c - '0'][(y - top) / scale] >> (4 - bit)) & 1;
        }
    }
    return false;
}

// Chat-like lines: glyphs of a made-up 5 × 7 script, words of 2 to 8 letters.
bool onChatText(std::uint32_t x, std::uint32_t y, std::uint32_t left, std::uint32_t top,
                std::uint32_t lines, std::uint32_t scale) {
    if (x < left || y < top) {
        return false;
    }
    // A line takes ten font pixels, seven of glyph and three of gap: 20 screen pixels at scale 2.
    const std::uint32_t line = (y - top) / (10 * scale);
    const std::uint32_t row = ((y - top) % (10 * scale)) / scale;
    const std::uint32_t column = (x - left) / scale;
    const std::uint32_t index = column / 6;
    if (line >= lines || row >= 7 || column % 6 == 5 || index >= 40 + hash(line) % 30) {
        return false;
    }
    if (hash(index * 31 + line * 977) % 6 == 0) {
        return false;  // a space between words
    }
    const std::uint32_t glyph = hash(index * 131 + line * 7 + 5);
    // The glyph's 35 cells take their ink from the bits of one hash. The remainder keeps the shift
    // below 32, so the last four cells, 31 to 34, repeat bits 0 to 3.
    return (glyph >> ((row * 5 + column % 6) % 31)) & 1;
}

void blend(Colour& c, Colour over, double amount) {
    c.r += (over.r - c.r) * amount;
    c.g += (over.g - c.g) * amount;
    c.b += (over.b - c.b) * amount;
}

bool onCrosshair(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) {
    // Signed, because pixels left of or above the centre lie at negative distances, which would
    // wrap in the unsigned type.
    const std::int64_t dx = static_cast<std::int64_t>(x) - width / 2;
    const std::int64_t dy = static_cast<std::int64_t>(y) - height / 2;
    // Four arms three pixels thick, from 6 to 22 pixels out, leave the centre itself open.
    const bool arm = (std::abs(dx) <= 1 && std::abs(dy) >= 6 && std::abs(dy) <= 22) ||
                     (std::abs(dy) <= 1 && std::abs(dx) >= 6 && std::abs(dx) <= 22);
    return arm;
}

// Paints the room first, then adds the lamps' light to it. The weapon and the HUD come after the
// lamps and replace the colour, so the light does not fall on them.
Colour indoor(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) {
    const double fine = static_cast<double>(hash(y * 7919 + x) & 7) - 3.5;
    Colour c;
    const double ceiling = height * 0.22;
    const double floor = height * 0.66;
    if (y < ceiling) {
        // Ceiling beams.
        const bool beam = (x / 40) % 6 == 0;
        // Beams are 40 pixels wide, one every 240; between them the shade rises from 18 at the top
        // to nearly 28.
        const double shade = beam ? 34 : 18 + 10 * (y / ceiling);
        c = {shade, shade + 2, shade + 6};
    } else if (y > floor) {
        // Floor tiles with dark grout, brighter towards the viewer.
        const double depth = (y - floor) / (height - floor);
        const bool grout = x % 64 < 2 || y % 48 < 2;
        // The base brightness grows from 30 at the wall to nearly 65 at the bottom edge, with up
        // to 14 of noise on top.
        const double base = grout ? 12 : 30 + 35 * depth + fractalNoise(x, y, 32, 7) * 14;
        c = {base + 6, base, base - 4};
    } else {
        // Wall panels, each its own shade, with seams.
        const std::uint32_t panel = hash((x / 96) * 131 + (static_cast<std::uint32_t>(y) / 64));
        const bool seam = x % 96 < 2 || y % 64 < 2;
        const double base = seam ? 10 : 32 + (panel & 15) + fractalNoise(x, y, 24, 3) * 12;
        c = {base, base + 4, base + 12};
    }
    c.r += fine;
    c.g += fine;
    c.b += fine;
    // Coloured lamps along the walls.
    const struct {
        // The position is a fraction of the frame, but the radius is in pixels, so the lamps do
        // not grow with a larger frame.
        double x, y, radius;
        Colour light;
    } lamps[] = {
        {0.18, 0.30, 90, {255, 150, 60}},
        {0.52, 0.26, 70, {80, 200, 255}},
        {0.83, 0.34, 110, {255, 60, 50}},
    };
    for (const auto& lamp : lamps) {
        const double dx = x - lamp.x * width;
        const double dy = y - lamp.y * height;
        // A Gaussian falloff: 1 at the lamp, about 0.61 one radius away and about 0.01 at three.
        const double glow = std::exp(-(dx * dx + dy * dy) / (2 * lamp.radius * lamp.radius));
        c.r += lamp.light.r * glow * 0.7;
        c.g += lamp.light.g * glow * 0.7;
        c.b += lamp.light.b * glow * 0.7;
    }
    // The weapon: a slanted barrel of brushed metal in the lower right.
    const double wx = x - width * 0.62;
    const double wy = y - height * 0.70;
    // The barrel is the strip between two parallel lines of slope 0.45, 172.8 pixels apart
    // vertically at a height of 1080.
    if (wx > 0 && wy > 0 && wy > wx * 0.45 && wy < wx * 0.45 + height * 0.16) {
        const double along = (wy - wx * 0.45) / (height * 0.16);
        // The highlight runs where `along` is 0.3, at 70 + 110 = 180, and has faded to about 70 by
        // 0.8.
        const double metal = 70 + 110 * std::exp(-std::pow((along - 0.3) * 5, 2)) +
                             static_cast<double>(hash(x * 3 + y * 7) & 3);
        c = {metal, metal + 4, metal + 10};
    }
    // HUD: health and armour in large digits, ammunition, chat at the top, the crosshair.
    const std::uint32_t digitTop = height - 90;
    // At scale 10 the digits are 70 pixels high, which leaves 20 below them. The ink of "100" ends
    // at x = 209, clear of the number that starts at 260.
    if (onDigits("100", 40, digitTop, 10, x, y)) {
        c = {60, 240, 90};
    } else if (onDigits("75", 260, digitTop, 10, x, y)) {
        c = {250, 220, 60};
    } else if (onDigits("38", width - 200, digitTop, 10, x, y)) {
        c = {240, 240, 240};
    }
    if (onChatText(x, y, 24, 24, 5, 2)) {
        // The first line spans y from 24 to 43, so it alone is green.
        c = y < 44 ? Colour{120, 255, 120} : Colour{235, 235, 235};
    } else if (onChatText(x - 2, y - 2, 24, 24, 5, 2)) {
        // Reached only where the text has no ink, so the shadow cannot darken a letter. For x or y
        // below 2 the subtraction wraps to a huge value, which the length and line tests reject.
        blend(c, {0, 0, 0}, 0.8);  // the text's shadow
    }
    if (onCrosshair(x, y, width, height)) {
        c = {255, 255, 255};
    }
    return c;
}

Colour outdoor(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) {
    // The skyline moves with x by up to 44 pixels either way around 40% of the height; the hills
    // and foliage below are measured from it and follow its curve.
    const double horizon = height * 0.40 + 30 * std::sin(x * 0.004) + 14 * std::sin(x * 0.013 + 1);
    Colour c;
    if (y < horizon) {
        const double t = y / horizon;
        c = {90 + 110 * t, 150 + 75 * t, 230 + 15 * t};
        // Stretching y by 2.2 flattens the clouds: a 220-pixel cell is 100 pixels high.
        const double cloud = fractalNoise(x, y * 2.2, 220, 11);
        // Noise up to 0.52 is clear sky; 0.72 gives 0.6 cloud, and from 0.82 the cover stays at
        // 0.9, so some blue shows through.
        const double amount = std::clamp((cloud - 0.52) * 3.0, 0.0, 0.9);
        blend(c, {250, 250, 252}, amount);
    } else if (y < horizon + height * 0.08) {
        // Far hills in the haze.
        const double t = (y - horizon) / (height * 0.08);
        const double n = fractalNoise(x, y, 40, 5) * 20;
        c = {120 - 40 * t + n, 150 - 30 * t + n, 150 - 60 * t + n * 0.5};
    } else {
        // Foliage: clumps of leaves in several greens, fine detail everywhere.
        const double clump = fractalNoise(x, y, 60, 21);
        // One value from 0 to 63 for each 2 x 2 square, the size of a leaf.
        const double leaf = static_cast<double>(hash(x / 2 * 2654435761U + y / 2 * 40503U) & 63);
        const double fine = static_cast<double>(hash(y * 7919 + x) & 15) - 7.5;
        c = {40 + clump * 70 + leaf * 0.6 + fine, 80 + clump * 100 + leaf * 0.9 + fine,
             25 + clump * 30 + leaf * 0.3};
        // A dirt path winding towards the horizon.
        const double centre = width * 0.5 + std::sin(y * 0.01) * width * 0.08;
        // The path widens by 0.35 on each side for every row below the horizon, which gives the
        // perspective.
        const double halfWidth = 20 + (y - horizon) * 0.35;
        if (std::abs(x - centre) < halfWidth) {
            const double dirt = fractalNoise(x, y, 12, 9) * 40;
            c = {140 + dirt + fine, 115 + dirt + fine, 80 + dirt * 0.6};
        }
    }
    if (onDigits("100", 30, height - 60, 5, x, y)) {
        c = {255, 255, 255};
    } else if (onDigits("100", 32, height - 58, 5, x, y)) {
        // The same digits two pixels lower and to the right, tested after the white ones so that
        // the shadow stays behind them.
        blend(c, {0, 0, 0}, 0.7);
    }
    if (onCrosshair(x, y, width, height)) {
        c = {40, 255, 40};
    }
    return c;
}

}  // namespace

// Writes `scene` only on a match; an unknown word leaves the caller's value alone.
bool sceneFromWord(std::string_view word, Scene& scene) {
    if (word == "arena") {
        scene = Scene::Arena;
    } else if (word == "indoor") {
        scene = Scene::Indoor;
    } else if (word == "outdoor") {
        scene = Scene::Outdoor;
    } else {
        return false;
    }
    return true;
}

std::string makeSceneBitmap(std::uint32_t width, std::uint32_t height, Scene scene) {
    switch (scene) {
        case Scene::Indoor:
            return writeBitmap(width, height, [&](std::uint32_t x, std::uint32_t y) {
                return indoor(x, y, width, height);
            });
        case Scene::Outdoor:
            return writeBitmap(width, height, [&](std::uint32_t x, std::uint32_t y) {
                return outdoor(x, y, width, height);
            });
        case Scene::Arena:
            // Arena leaves the switch for the shared return below, so a value outside the enum
            // would draw the arena too.
            break;
    }
    return writeBitmap(width, height,
                       [&](std::uint32_t x, std::uint32_t y) { return arena(x, y, height); });
}

}  // namespace pelliwick::bench
