// Every bitmap form with exactly defined pixels must give, byte for byte, the JPEG that
// `cjpeg -quality 90 -dct float` makes of the same picture stored as a plain 24-bit bitmap.
// Forms whose channels are not 8 bits wide are compared after decoding, within a tolerance.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <string>
#include <tuple>

#include "picture/pictureconverter.h"
#include "support/bitmapbuilder.h"
#include "support/files.h"
#include "support/jpegtools.h"
#include "support/tempdir.h"

namespace pelliwick::test {
namespace {

// Builds the same picture in many bitmap forms and holds the converter's JPEG against one made by
// cjpeg. makeSample turns a form and a size into a Sample, through indexedSample for palette forms
// and directSample for the rest. The bitmap then goes through convertWithPelliwick, while the
// picture, rewritten as a plain 24-bit twin, goes to cjpeg. A new form needs its enumerator, a
// name in formName, a case in makeSample or directSample, and an entry in kForms, without which it
// is not run by OracleTest.
enum class Form {
    Pal1,
    Pal4,
    Pal8,
    Pal8TopDown,
    Pal8ShortTable,
    Rle8,
    Rle4,
    Os2Pal8,
    Os2Rgb24,
    Rgb24,
    Rgb24TopDown,
    Rgb24LongHeader,
    Rgb32,
    Rgb32TopDown,
    BitFields32,
    BitFields32LongHeader,
    Unpadded24,
    Unpadded24TopDown,
};

// These names become part of GoogleTest's test names, so they may hold only letters, digits and
// underscores. The switch has no default, which lets the compiler warn about an enumerator left
// out.
const char* formName(Form form) {
    switch (form) {
        case Form::Pal1:
            return "Pal1";
        case Form::Pal4:
            return "Pal4";
        case Form::Pal8:
            return "Pal8";
        case Form::Pal8TopDown:
            return "Pal8TopDown";
        case Form::Pal8ShortTable:
            return "Pal8ShortTable";
        case Form::Rle8:
            return "Rle8";
        case Form::Rle4:
            return "Rle4";
        case Form::Os2Pal8:
            return "Os2Pal8";
        case Form::Os2Rgb24:
            return "Os2Rgb24";
        case Form::Rgb24:
            return "Rgb24";
        case Form::Rgb24TopDown:
            return "Rgb24TopDown";
        case Form::Rgb24LongHeader:
            return "Rgb24LongHeader";
        case Form::Rgb32:
            return "Rgb32";
        case Form::Rgb32TopDown:
            return "Rgb32TopDown";
        case Form::BitFields32:
            return "BitFields32";
        case Form::BitFields32LongHeader:
            return "BitFields32LongHeader";
        case Form::Unpadded24:
            return "Unpadded24";
        case Form::Unpadded24TopDown:
            return "Unpadded24TopDown";
    }
    return "?";
}

// Both members must describe the same pixels, because the picture becomes cjpeg's input and the
// bitmap ours; a mismatch would look like a converter error.
struct Sample {
    Picture picture;  // what the bitmap shows
    Bytes bmp;
};

// A negative height marks a bitmap whose rows are stored top first. The cast comes before the
// minus sign because negating the unsigned value would wrap: 19 becomes -19.
std::int32_t signedHeight(std::uint32_t height, bool topDown) {
    return topDown ? -static_cast<std::int32_t>(height) : static_cast<std::int32_t>(height);
}

// The last argument to makeIndexed depends only on size and depth, so a failing case gets the same
// input on the next run. The run-length encoders are not told about topDown, so callers pass false
// with compression 1 or 2.
Sample indexedSample(Header header, unsigned bits, std::uint32_t compression, bool topDown,
                     unsigned colours, std::uint32_t w, std::uint32_t h) {
    const Indexed indexed = makeIndexed(w, h, colours, w * 31 + h + bits);
    BmpLayout bmpLayout;
    bmpLayout.infoSize = header;
    bmpLayout.width = static_cast<std::int32_t>(w);
    bmpLayout.height = signedHeight(h, topDown);
    bmpLayout.bitCount = static_cast<std::uint16_t>(bits);
    bmpLayout.compression = compression;
    bmpLayout.palette = indexed.palette;
    // The count is written only when the palette is shorter than the depth allows: 5 colours at 8
    // bits differ from 256 and are stated, while 16 at 4 bits leave the field at its default.
    if (colours != (1u << bits)) {
        bmpLayout.colorsUsed = colours;
    }
    bmpLayout.pixelData = compression == 1   ? encodeRle8(indexed)
                          : compression == 2 ? encodeRle4(indexed)
                                             : packIndexed(indexed, bits, topDown);
    return {indexed.picture(), buildBmp(bmpLayout)};
}

// The 24-bit forms set neither bitCount nor compression and so rest on BmpLayout's defaults;
// changing those would change what these forms test.
Sample directSample(Form form, std::uint32_t w, std::uint32_t h) {
    const Picture picture = makePicture(w, h, w + h * 3);
    BmpLayout bmpLayout;
    bmpLayout.width = static_cast<std::int32_t>(w);
    bmpLayout.height = static_cast<std::int32_t>(h);
    switch (form) {
        // The OS/2 header keeps its height unsigned, so this form exists only with the bottom row
        // first.
        case Form::Os2Rgb24:
            bmpLayout.infoSize = Header::Os2;
            bmpLayout.pixelData = pack24(picture, false);
            break;
        case Form::Rgb24:
        case Form::Rgb24TopDown:
        case Form::Rgb24LongHeader: {
            const bool topDown = form == Form::Rgb24TopDown;
            bmpLayout.height = signedHeight(h, topDown);
            bmpLayout.infoSize = form == Form::Rgb24LongHeader ? Header::Win124 : Header::Win40;
            bmpLayout.pixelData = pack24(picture, topDown);
            break;
        }
        case Form::Rgb32:
        case Form::Rgb32TopDown: {
            const bool topDown = form == Form::Rgb32TopDown;
            bmpLayout.height = signedHeight(h, topDown);
            bmpLayout.bitCount = 32;
            // The masks here only tell the packer where to put each channel. They are not set in
            // the layout, since an uncompressed 32-bit bitmap has this fixed order.
            bmpLayout.pixelData = pack32(picture, topDown, {0xFF0000, 0xFF00, 0xFF});
            break;
        }
        case Form::BitFields32:
        case Form::BitFields32LongHeader:
            bmpLayout.infoSize = form == Form::BitFields32 ? Header::Win40 : Header::Win124;
            bmpLayout.bitCount = 32;
            bmpLayout.compression = 3;
            // Red and green sit away from their usual places, so a reader that ignores the masks
            // is caught. A pixel of red 11, green 22, blue 33 (hex) is packed as 22001133, which
            // the usual order would read as red 00, green 11. The packer gets the same masks as
            // the header, or the two would disagree.
            bmpLayout.masks = {0x0000FF00, 0xFF000000, 0x000000FF};
            bmpLayout.pixelData = pack32(picture, false, bmpLayout.masks);
            break;
        case Form::Unpadded24:
        case Form::Unpadded24TopDown: {
            // As the games write them: exactly 54 + 3 × width × height bytes.
            const bool topDown = form == Form::Unpadded24TopDown;
            bmpLayout.height = signedHeight(h, topDown);
            // The last argument turns row padding off. At width 17 a row takes 51 bytes instead of
            // 52, so a reader that assumed padding would slip one byte further with each row.
            bmpLayout.pixelData = pack24(picture, topDown, false);
            break;
        }
        default:
            break;
    }
    return {picture, buildBmp(bmpLayout)};
}

Sample makeSample(Form form, std::uint32_t w, std::uint32_t h) {
    switch (form) {
        case Form::Pal1:
            return indexedSample(Header::Win40, 1, 0, false, 2, w, h);
        case Form::Pal4:
            return indexedSample(Header::Win40, 4, 0, false, 16, w, h);
        case Form::Pal8:
            return indexedSample(Header::Win40, 8, 0, false, 256, w, h);
        case Form::Pal8TopDown:
            return indexedSample(Header::Win40, 8, 0, true, 256, w, h);
        case Form::Pal8ShortTable:
            return indexedSample(Header::Win40, 8, 0, false, 5, w, h);
        case Form::Rle8:
            return indexedSample(Header::Win40, 8, 1, false, 256, w, h);
        case Form::Rle4:
            return indexedSample(Header::Win40, 4, 2, false, 16, w, h);
        case Form::Os2Pal8:
            return indexedSample(Header::Os2, 8, 0, false, 256, w, h);
        // Forms not listed above go to directSample, whose own default leaves the bitmap without
        // pixel data. A new palette form therefore needs its case here.
        default:
            return directSample(form, w, h);
    }
}

// The file names are fixed and overwritten by each call. The result is returned as bytes, so a
// loop can go on using one folder.
Bytes convertWithPelliwick(const TempDir& dir, const Bytes& bmp) {
    const std::string in = dir / "in.bmp";
    const std::string out = dir / "out.jpg";
    writeFile(in, bmp);
    PictureConverter converter;
    converter.convertFile(in, out);
    return readFile(out);
}

struct Size {
    std::uint32_t width;
    std::uint32_t height;
};

// Widths that need row padding of every kind, a single pixel, single rows.
const Size kSizes[] = {{1, 1}, {3, 2}, {17, 19}, {641, 1}, {641, 37}};

const Form kForms[] = {Form::Pal1,           Form::Pal4,
                       Form::Pal8,           Form::Pal8TopDown,
                       Form::Pal8ShortTable, Form::Rle8,
                       Form::Rle4,           Form::Os2Pal8,
                       Form::Os2Rgb24,       Form::Rgb24,
                       Form::Rgb24TopDown,   Form::Rgb24LongHeader,
                       Form::Rgb32,          Form::Rgb32TopDown,
                       Form::BitFields32,    Form::BitFields32LongHeader,
                       Form::Unpadded24,     Form::Unpadded24TopDown};

using OracleParam = std::tuple<Form, Size>;

// Gives names such as Rgb24_17x19, which must be unique within the suite.
std::string oracleName(const ::testing::TestParamInfo<OracleParam>& param) {
    const auto [form, size] = param.param;
    return std::string(formName(form)) + "_" + std::to_string(size.width) + "x" +
           std::to_string(size.height);
}

class OracleTest : public ::testing::TestWithParam<OracleParam> {};

TEST_P(OracleTest, SameBytesAsCjpegOfTheTwin) {
    const auto [form, size] = GetParam();
    const Sample sample = makeSample(form, size.width, size.height);
    TempDir dir;
    const Bytes ours = convertWithPelliwick(dir, sample.bmp);
    const Bytes reference = cjpegReference(dir, twin24(sample.picture));
    // Without this, two empty results would compare equal and pass.
    ASSERT_FALSE(reference.empty());
    // Comparing inside EXPECT_TRUE keeps a failure to the two sizes rather than printing both
    // JPEGs in full.
    EXPECT_TRUE(ours == reference)
        << "ours " << ours.size() << " bytes, cjpeg " << reference.size() << " bytes";
}

// Every form meets every size: 18 forms by 5 sizes give 90 tests.
INSTANTIATE_TEST_SUITE_P(Forms, OracleTest,
                         ::testing::Combine(::testing::ValuesIn(kForms),
                                            ::testing::ValuesIn(kSizes)),
                         oracleName);

// A tall bitmap crosses many strips; rows must still come top first, each exactly once.
TEST(OracleLarge, TallBottomUpAndTopDownAcrossStrips) {
    TempDir dir;
    // Bottom-up rows have to be reversed across strips and top-down rows kept in order. Run-length
    // rows vary in length, so their place in the file cannot be worked out from the row number.
    // The height, 1201, is one more than a multiple of 16, which leaves a single row in the last
    // 16-row block.
    for (Form form : {Form::Rgb24, Form::Rgb24TopDown, Form::Pal8, Form::Rle8}) {
        SCOPED_TRACE(formName(form));
        const Sample sample = makeSample(form, 333, 1201);
        EXPECT_TRUE(convertWithPelliwick(dir, sample.bmp) ==
                    cjpegReference(dir, twin24(sample.picture)));
    }
}

// Channels narrower or wider than 8 bits: the widening is ours to choose, so compare what a
// decoder sees against a twin widened by bit replication.
struct MaskCase {
    const char* name;
    std::uint16_t bitCount;
    std::uint32_t compression;
    // In the order red, green, blue, which the packers and the twin below both follow.
    std::vector<std::uint32_t> masks;
};

// Gives the 8-bit value expected after a channel has been cut to its mask's width and widened
// again by repeating its bits. With a 5-bit mask, 200 (11001000) keeps 11001; written twice that
// is 1100111001, and its top eight bits, 11001110, give 206.
std::uint8_t replicate(std::uint8_t value, std::uint32_t mask) {
    if (mask == 0) {
        return 0;
    }
    // Moving the mask down to bit 0 makes its bit width the channel's width: 0x07E0 becomes 0x3F,
    // six bits. A zero mask has to return earlier, since the shift would then be 32, which is
    // undefined for a 32-bit value.
    const int bits = std::bit_width(mask >> std::countr_zero(mask));
    // A channel of 8 bits or more loses nothing, so the 10-bit case expects the source value
    // itself.
    if (bits >= 8) {
        return value;
    }
    const unsigned v = value >> (8 - bits);
    unsigned out = 0;
    for (int filled = 0; filled < 8; filled += bits) {
        out = (out << bits) | v;
    }
    // The loop overshoots to the first multiple of the width that is at least 8; the surplus low
    // bits are dropped here. That is 2 for five bits (10 - 8), 4 for six and none for four.
    return static_cast<std::uint8_t>(out >> ((8 + bits - 1) / bits * bits - 8));
}

TEST(OracleTolerance, ChannelsOfOtherWidthsDecodeCloseToTheTwin) {
    const MaskCase cases[] = {
        {"16-bit 5-5-5 without masks", 16, 0, {0x7C00, 0x03E0, 0x001F}},
        {"16-bit 5-6-5 bit fields", 16, 3, {0xF800, 0x07E0, 0x001F}},
        {"16-bit 4-4-4 bit fields", 16, 3, {0x0F00, 0x00F0, 0x000F}},
        {"32-bit 10-10-10 bit fields", 32, 3, {0x3FF00000, 0x000FFC00, 0x000003FF}},
    };
    TempDir dir;
    for (const MaskCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture source = makePicture(37, 23, 5);
        BmpLayout bmpLayout;
        bmpLayout.width = 37;
        bmpLayout.height = 23;
        bmpLayout.bitCount = c.bitCount;
        bmpLayout.compression = c.compression;
        bmpLayout.masks = c.masks;
        bmpLayout.pixelData =
            c.bitCount == 16 ? pack16(source, false, c.masks) : pack32(source, false, c.masks);
        // The source cannot serve as the reference itself, because packing narrow channels
        // discards their low bits. The twin holds what is left after that loss.
        Picture twin = source;
        for (Rgb& p : twin.pixels) {
            p = {replicate(p.r, c.masks[0]), replicate(p.g, c.masks[1]),
                 replicate(p.b, c.masks[2])};
        }
        // Both JPEGs go through the same decoder, so what remains to compare is the difference in
        // widening and its effect on the compression.
        const Picture ours = djpegDecode(dir, convertWithPelliwick(dir, buildBmp(bmpLayout)));
        const Picture expected = djpegDecode(dir, cjpegReference(dir, twin24(twin)));
        // These stop the test on a mismatch, because the loop below indexes both pixel arrays by
        // the size of ours.
        ASSERT_EQ(ours.width, expected.width);
        ASSERT_EQ(ours.height, expected.height);
        // A rounding step of one level may flip a quantised coefficient here and there; a wrong
        // channel or shift moves every pixel far.
        int worst = 0;
        long total = 0;
        for (std::size_t i = 0; i < ours.pixels.size(); ++i) {
            const Rgb a = ours.pixels[i];
            const Rgb b = expected.pixels[i];
            for (int d : {std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)}) {
                worst = std::max(worst, d);
                total += d;
            }
        }
        EXPECT_LE(worst, 16);
        // The mean is taken over channel values, not pixels: 37 × 23 × 3 is 2553 values, so the
        // differences may add up to 7659. It catches a small shift across the whole picture that
        // the limit on the worst value would let through.
        EXPECT_LE(static_cast<double>(total) / static_cast<double>(ours.pixels.size() * 3), 3.0);
    }
}

}  // namespace
}  // namespace pelliwick::test
