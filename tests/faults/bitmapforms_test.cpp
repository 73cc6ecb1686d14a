// Bitmaps of the forms found in the wild, well made and badly made: V4 and V5 headers, bit-field
// masks of odd widths, run-length data with deltas, line ends and early ends, colour tables too
// long or too short, and sizes that a tiny file only claims. Each converts to the right picture
// or fails with a clear error; none crashes or hangs, and memory stays bounded by the file and
// the output, not by the claim. Each conversion runs in a child process with a time limit, and
// the growth of its peak memory is compared with that of a child converting a tiny bitmap.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <typeinfo>

#include "base/exceptions.h"
#include "faults/faultsupport.h"
#include "picture/pictureconverter.h"
#include "support/recordingobserver.h"

namespace pelliwick::test {
namespace {

constexpr std::uint32_t kRed = 0xC81E1E;    // 200, 30, 30
constexpr std::uint32_t kGreen = 0x1EC81E;  // 30, 200, 30

// Rows of a 16 × 16 picture whose top half is `top` and bottom half `bottom`, stored bottom row
// first, each row made by `row`.
std::string halves(const std::function<std::string(bool top)>& row) {
    std::string data;
    for (int stored = 0; stored < 16; ++stored) {
        data += row(stored >= 8);
    }
    return data;
}

std::string repeated(const std::string& unit, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += unit;
    }
    return out;
}

std::string le16(std::uint32_t v) {
    std::string s;
    put16(s, v);
    return s;
}
std::string le32(std::uint32_t v) {
    std::string s;
    put32(s, v);
    return s;
}

// The 16 × 16 bitmap every form here starts from.
BmpLayout square() {
    BmpLayout bmp;
    bmp.width = 16;
    bmp.height = 16;
    return bmp;
}

std::vector<Rgb> colourTable(const std::vector<std::uint32_t>& colours) {
    std::vector<Rgb> table;
    for (const std::uint32_t colour : colours) {
        table.push_back(Rgb::fromHex(colour));
    }
    return table;
}

// 16-bit or 32-bit bit-field pixels: one value for the top half, one for the bottom.
BmpLayout bitFields(std::uint32_t infoSize, std::uint16_t bits, std::vector<std::uint32_t> masks,
                    std::uint32_t top, std::uint32_t bottom) {
    BmpLayout bmp = square();
    bmp.infoSize = infoSize;
    bmp.bitCount = bits;
    bmp.compression = 3;
    bmp.masks = std::move(masks);
    bmp.pixelData = halves([&](bool isTop) {
        const std::uint32_t v = isTop ? top : bottom;
        return repeated(bits == 16 ? le16(v) : le32(v), 16);
    });
    return bmp;
}

BmpLayout rle8() {
    BmpLayout bmp = square();
    bmp.bitCount = 8;
    bmp.compression = 1;
    bmp.colorsUsed = 3;
    bmp.palette = colourTable({0x000000, kRed, kGreen});
    std::string s;
    for (int row = 0; row < 8; ++row) {
        s += std::string("\x14\x02", 2) + std::string("\x00\x00", 2);  // a run past the row's end
    }
    s += std::string("\x00\x02\x00\x02", 4);  // delta: two rows up, left black
    s += std::string("\x00\x10", 2) + std::string(16, '\x01') + std::string("\x00\x00", 2);
    for (int row = 0; row < 4; ++row) {
        s += std::string("\x10\x01\x00\x00", 4);
    }
    s += std::string("\x00\x01", 2);  // ends early: the top row stays black
    bmp.pixelData = s;
    return bmp;
}

BmpLayout rle4() {
    BmpLayout bmp = rle8();
    bmp.bitCount = 4;
    bmp.compression = 2;
    std::string s;
    for (int row = 0; row < 8; ++row) {
        s += std::string("\x10\x22\x00\x00", 4);
    }
    s += std::string("\x00\x02\x00\x02", 4);
    s += std::string("\x00\x10", 2) + std::string(8, '\x11') + std::string("\x00\x00", 2);
    for (int row = 0; row < 4; ++row) {
        s += std::string("\x18\x11\x00\x00", 4);  // 24 pixels in a 16-pixel row
    }
    s += std::string("\x00\x01", 2);
    bmp.pixelData = s;
    return bmp;
}

BmpLayout indexed8(std::uint32_t colorsUsed, const std::vector<std::uint32_t>& palette, char top,
                   char bottom) {
    BmpLayout bmp = square();
    bmp.bitCount = 8;
    bmp.colorsUsed = colorsUsed;
    bmp.palette = colourTable(palette);
    bmp.pixelData = halves([&](bool isTop) { return std::string(16, isTop ? top : bottom); });
    return bmp;
}

BmpLayout plain24(std::uint32_t infoSize) {
    BmpLayout bmp = square();
    bmp.infoSize = infoSize;
    bmp.pixelData = halves([](bool isTop) {
        const std::uint32_t c = isTop ? kRed : kGreen;
        return repeated(std::string{static_cast<char>(c & 0xff), static_cast<char>((c >> 8) & 0xff),
                                    static_cast<char>(c >> 16)},
                        16);
    });
    return bmp;
}

BmpLayout claim(std::int32_t width, std::int32_t height, std::uint16_t bits = 24,
                std::uint32_t compression = 0) {
    BmpLayout bmp;
    bmp.width = width;
    bmp.height = height;
    bmp.bitCount = bits;
    bmp.compression = compression;
    if (bits <= 8) {
        bmp.palette.assign(1u << bits, Rgb::fromHex(0x808080));
    }
    bmp.pixelData = std::string(64, '\x40');
    return bmp;
}

template <typename F>
BmpLayout with(BmpLayout bmp, F change) {
    change(bmp);
    return bmp;
}

enum class Outcome { Picture, Converts, Empty, Fails };

struct Case {
    const char* form;
    std::string file;
    Outcome outcome;
    std::uint32_t top = 0;  // expected colours for Outcome::Picture
    std::uint32_t bottom = 0;
    const char* error = "";  // the start of the expected message for Outcome::Fails
};

// Converts in a child process with a time limit; the report is the error, empty on success.
ChildResult convertInChild(const std::string& bmp, const std::string& jpeg) {
    return runInChild([&] {
        PictureConverter converter;
        converter.convertFile(bmp, jpeg);
        return std::string();
    });
}

bool near(std::uint8_t actual, std::uint32_t expected) {
    return std::abs(static_cast<int>(actual) - static_cast<int>(expected)) <= 12;
}

void expectColour(const Picture& picture, std::uint32_t y, std::uint32_t colour) {
    for (int channel = 0; channel < 3; ++channel) {
        const std::uint32_t expected = (colour >> (16 - 8 * channel)) & 0xff;
        EXPECT_TRUE(near(picture.at(8, y, channel), expected))
            << "row " << y << " channel " << channel << ": "
            << static_cast<int>(picture.at(8, y, channel)) << ", expected " << expected;
    }
}

TEST(BitmapForms, EachConvertsRightlyOrFailsClearlyWithinBoundedMemory) {
    const std::vector<std::uint32_t> grey256(256, 0x808080);
    const Case cases[] = {
        {"V4 header, 24 bits", buildBmp(plain24(108)), Outcome::Picture, kRed, kGreen},
        {"V5 header, 24 bits", buildBmp(plain24(124)), Outcome::Picture, kRed, kGreen},
        {"V5 header, 32-bit fields in the header",
         buildBmp(bitFields(124, 32, {0xFF0000, 0xFF00, 0xFF}, kRed, kGreen)), Outcome::Picture,
         kRed, kGreen},
        {"V4 header, 16-bit 5-6-5 fields",
         buildBmp(bitFields(108, 16, {0xF800, 0x07E0, 0x001F}, 0xF800, 0x07FF)), Outcome::Picture,
         0xFF0000, 0x00FFFF},
        {"1-bit masks", buildBmp(bitFields(40, 16, {0x8000, 0x4000, 0x2000}, 0xA000, 0x4000)),
         Outcome::Picture, 0xFF00FF, 0x00FF00},
        {"3-bit masks", buildBmp(bitFields(40, 16, {0x7000, 0x0E00, 0x01C0}, 0x70C0, 0x0E00)),
         Outcome::Picture, 0xFF006D, 0x00FF00},
        {"10-bit masks",
         buildBmp(bitFields(40, 32, {0x3FF00000, 0x000FFC00, 0x3FF}, 0x3FF80000, 0x3FF)),
         Outcome::Picture, 0xFF8000, 0x0000FF},
        {"12-bit masks",
         buildBmp(bitFields(40, 32, {0xFFF00000, 0x000FFF00, 0xFF}, 0xFFF80080, 0x000FFF00)),
         Outcome::Picture, 0xFF8080, 0x00FF00},
        {"non-contiguous masks", buildBmp(bitFields(40, 16, {0x5500, 0x00AA, 0x0005}, 0xFFFF, 0)),
         Outcome::Converts},
        {"masks all zero", buildBmp(bitFields(40, 32, {0, 0, 0}, 0xFFFFFFFF, 0)), Outcome::Picture,
         0, 0},
        {"bit fields cut inside the masks",
         buildBmp(bitFields(40, 32, {0xFF0000}, 0, 0)).substr(0, 14 + 40 + 6), Outcome::Fails, 0, 0,
         "Stream read error"},
        {"RLE8: runs past the row, delta, absolute run, early end", buildBmp(rle8()),
         Outcome::Picture, kRed, kGreen},
        {"RLE4: runs past the row, delta, absolute run, early end", buildBmp(rle4()),
         Outcome::Picture, kRed, kGreen},
        {"RLE8 top-down", buildBmp(with(rle8(), [](BmpLayout& b) { b.height = -16; })),
         Outcome::Converts},
        {"RLE8 that is only an end",
         buildBmp(with(rle8(), [](BmpLayout& b) { b.pixelData = "\x00\x01"; })), Outcome::Picture,
         0, 0},
        {"RLE8 delta far past the picture",
         buildBmp(with(
             rle8(),
             [](BmpLayout& b) { b.pixelData = repeated(std::string("\x00\x02\xFF\xFF", 4), 40); })),
         Outcome::Picture, 0, 0},
        {"colours used 0 with 8 bits: a full table",
         buildBmp(indexed8(
             0,
             [] {
                 std::vector<std::uint32_t> p(256, 0);
                 p[7] = kRed;
                 p[255] = kGreen;
                 return p;
             }(),
             '\x07', '\xFF')),
         Outcome::Picture, kRed, kGreen},
        {"short colour table: indices past it are black",
         buildBmp(indexed8(2, {0, kRed}, '\x01', '\x09')), Outcome::Picture, kRed, 0},
        {"colours used above 256", buildBmp(indexed8(300, grey256, 1, 1)), Outcome::Fails, 0, 0,
         "Bitmap image is not valid"},
        {"colour table cut by the end of the file",
         buildBmp(indexed8(0, grey256, 1, 1)).substr(0, 14 + 40 + 40), Outcome::Fails, 0, 0,
         "Stream read error"},
        {"OS/2 header, 8 bits",
         buildBmp(with(indexed8(0, grey256, 1, 1),
                       [](BmpLayout& b) {
                           b.infoSize = 12;
                           b.palette[1] = Rgb::fromHex(kRed);
                           b.pixelData = halves([](bool) { return std::string(16, '\x01'); });
                       })),
         Outcome::Picture, kRed, kRed},
        {"zero width", buildBmp(claim(0, 16)), Outcome::Empty},
        {"huge claim, tiny file: no row held", buildBmp(claim(65500, 600)), Outcome::Empty},
        {"huge run-length claim, tiny file", buildBmp(claim(65500, 600, 8, 1)), Outcome::Converts},
        {"width above the encoder's limit", buildBmp(claim(65501, 16)), Outcome::Fails, 0, 0,
         "JPEG error #"},
        {"width times bits past 32 bits", buildBmp(claim(0x7FFFFFFF, 2, 32)), Outcome::Fails, 0, 0,
         "JPEG error #"},
        {"most negative height", buildBmp(claim(16, INT32_MIN)), Outcome::Fails, 0, 0,
         "JPEG error #"},
        {"negative width", buildBmp(claim(-16, 16)), Outcome::Fails, 0, 0,
         "Bitmap image is not valid"},
        {"planes 0", buildBmp(with(plain24(40), [](BmpLayout& b) { b.planes = 0; })),
         Outcome::Fails, 0, 0, "Bitmap image is not valid"},
        {"2 bits per pixel", buildBmp(with(plain24(40), [](BmpLayout& b) { b.bitCount = 2; })),
         Outcome::Fails, 0, 0, "Bitmap image is not valid"},
        {"embedded JPEG compression",
         buildBmp(with(plain24(40), [](BmpLayout& b) { b.compression = 4; })), Outcome::Fails, 0, 0,
         "Bitmap image is not valid"},
        {"info header of 4 GB",
         buildBmp(with(plain24(40), [](BmpLayout& b) { b.infoSize = 0xFFFFFFFF; })), Outcome::Fails,
         0, 0, "Stream read error"},
    };

    TempDir dir;
    writeFile(dir / "tiny.bmp", buildBmp(plain24(40)));
    const ChildResult baseline = convertInChild(dir / "tiny.bmp", dir / "tiny.jpg");
    ASSERT_TRUE(baseline.finished);
    ASSERT_EQ(baseline.report, "");

    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        const std::string bmp = dir / "shot.bmp";
        const std::string jpeg = dir / "shot.jpg";
        unlink(jpeg.c_str());
        writeFile(bmp, c.file);
        const ChildResult result = convertInChild(bmp, jpeg);
        ASSERT_TRUE(result.finished) << "crashed or hung";
        // The claims above are tens of megabytes of pixels or more; what may be spent is a few
        // strips of rows and the JPEG of a black picture.
        EXPECT_LT(result.peakGrowthKb - baseline.peakGrowthKb, 48 * 1024);
        switch (c.outcome) {
            case Outcome::Fails:
                EXPECT_TRUE(result.report.starts_with(c.error)) << result.report;
                EXPECT_FALSE(exists(jpeg));
                break;
            case Outcome::Empty:
                EXPECT_EQ(result.report, "");
                EXPECT_TRUE(exists(jpeg));
                EXPECT_EQ(readFile(jpeg), "");
                break;
            case Outcome::Converts:
                EXPECT_EQ(result.report, "");
                EXPECT_TRUE(djpeg(jpeg).has_value());
                break;
            case Outcome::Picture: {
                EXPECT_EQ(result.report, "");
                const auto picture = djpeg(jpeg);
                ASSERT_TRUE(picture.has_value());
                EXPECT_EQ(picture->width, 16u);
                EXPECT_EQ(picture->height, 16u);
                expectColour(*picture, 3, c.top);
                expectColour(*picture, 12, c.bottom);
                break;
            }
        }
    }
}

// A screenshot that is a header alone, claiming 16384 × 16384, left unchanged past the ten
// minutes after which a short one is converted as it stands: it holds no row, so it is kept in
// every format, without a result and without the gigabytes its claim would take.
TEST(BitmapForms, AHeaderAloneIsKeptInEveryFormatWithoutItsClaimsMemory) {
    TempDir dir;
    std::filesystem::create_directories(dir / "game/System");
    const std::string shot = dir / "game/System/Shot0001.bmp";
    for (const OutputFormat format : kOutputFormats) {
        SCOPED_TRACE(formatName(format));
        writeFile(shot, buildBmp(claim(16384, 16384)));
        setModificationTime(shot, std::time(nullptr) - 3600);
        const ChildResult result = runInChild([&] {
            Choices choices;
            choices.gameDirectory = dir / "game";
            choices.mode = ConversionMode::Here;
            choices.format = format;
            RecordingObserver observer;
            convertScreenshots(choices, &observer);
            return observer.outcomes.size() == 1 &&
                           (observer.outcomes[0].result == ScreenshotResult::Kept ||
                            observer.outcomes[0].result == ScreenshotResult::Failed)
                       ? std::string()
                       : std::string("not kept");
        });
        ASSERT_TRUE(result.finished) << "crashed or hung";
        EXPECT_EQ(result.report, "");
        EXPECT_LT(result.peakGrowthKb, 64 * 1024);
        EXPECT_EQ(readFile(shot), buildBmp(claim(16384, 16384)));
        EXPECT_EQ(listMatching(dir / "game/System/", "*"),
                  std::vector<std::string>{"Shot0001.bmp"});
    }
}

}  // namespace
}  // namespace pelliwick::test
