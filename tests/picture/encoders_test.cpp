// Every output format read back by its reference decoder: PNG gives back every pixel; each lossy
// format gives the picture at its default quality within a PSNR set for it, a smaller and worse
// file at a lower quality and a larger and better one at a higher; JPEG at every quality from 24
// up is cjpeg's file byte for byte, and stays baseline below. The largest picture of each format
// is taken (memory_test.cpp shows the larger ones refused).
#include <gtest/gtest.h>

#include <cstdlib>

#include <optional>
#include <stdexcept>
#include <string>

#include "base/exceptions.h"
#include "encoding.h"
#include "support/jpegtools.h"
#include "support/picturetools.h"

namespace pelliwick::test {
namespace {

constexpr OutputFormat kLossy[] = {OutputFormat::Jpeg, OutputFormat::Webp, OutputFormat::Avif,
                                   OutputFormat::Jxl};

EncodeOptions optionsFor(OutputFormat format, std::optional<int> quality = std::nullopt) {
    EncodeOptions options;
    options.format = format;
    options.quality = quality;
    return options;
}

TEST(PngEncoder, GivesBackEveryPixel) {
    // Single pixels and rows, widths that pad every way, and a picture taller than a strip.
    struct Size {
        std::uint32_t width, height;
    } const sizes[] = {{1, 1}, {3, 2}, {641, 1}, {17, 19}, {333, 900}};
    TempDir dir;
    for (const Size& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        const Picture picture = makePicture(size.width, size.height, size.width);
        const std::optional<Picture> decoded =
            readPng(encodeToFile(dir, twin24(picture), optionsFor(OutputFormat::Png)));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->width, size.width);
        EXPECT_EQ(decoded->height, size.height);
        EXPECT_TRUE(decoded->pixels == picture.pixels);
    }
}

// Odd sizes, so that chroma subsampling and blocks meet partial edges.
constexpr std::uint32_t kWidth = 321;
constexpr std::uint32_t kHeight = 201;

TEST(LossyEncoders, ReferenceDecoderReadsTheDefaultQualityClose) {
    // A little under what each gives this frame today (JPEG 34.2 dB, WebP 34.5, AVIF 34.8, JPEG
    // XL 41.8); YCbCr 4:2:0 holds the first three back at the frame's coloured edges.
    struct Case {
        OutputFormat format;
        double minimumPsnr;
    } const cases[] = {
        {OutputFormat::Jpeg, 33.5},
        {OutputFormat::Webp, 33.5},
        {OutputFormat::Avif, 34.0},
        {OutputFormat::Jxl, 40.5},
    };
    const Picture frame = gameFrame(kWidth, kHeight);
    TempDir dir;
    for (const Case& c : cases) {
        // On the caller's thread, and on the encoder's own threads as a watch's single
        // screenshot is.
        for (const unsigned threads : {1U, 4U}) {
            SCOPED_TRACE(std::string(formatName(c.format)) + " on " + std::to_string(threads) +
                         " threads");
            EncodeOptions options = optionsFor(c.format);
            options.threads = threads;
            const std::optional<Picture> decoded =
                referenceDecode(encodeToFile(dir, twin24(frame), options));
            ASSERT_TRUE(decoded);
            ASSERT_EQ(decoded->width, kWidth);
            ASSERT_EQ(decoded->height, kHeight);
            EXPECT_GE(psnr(frame, *decoded), c.minimumPsnr);
        }
    }
}

TEST(LossyEncoders, HigherQualityGivesLargerAndCloserFiles) {
    const Picture frame = gameFrame(kWidth, kHeight);
    TempDir dir;
    for (const OutputFormat format : kLossy) {
        SCOPED_TRACE(formatName(format));
        const int standard = *defaultQuality(format);
        std::size_t lastSize = 0;
        double lastPsnr = 0;
        for (const int quality : {standard - 30, standard, std::min(standard + 8, 99)}) {
            SCOPED_TRACE(quality);
            const std::string path = encodeToFile(dir, twin24(frame), optionsFor(format, quality));
            const std::optional<Picture> decoded = referenceDecode(path);
            ASSERT_TRUE(decoded);
            const std::size_t size = readFile(path).size();
            const double closeness = psnr(frame, *decoded);
            EXPECT_GT(size, lastSize);
            EXPECT_GT(closeness, lastPsnr);
            lastSize = size;
            lastPsnr = closeness;
        }
    }
}

TEST(JpegQuality, EveryQualityIsCjpegsFile) {
    const Bytes bmp = twin24(gameFrame(kWidth, kHeight));
    TempDir dir;
    for (const int quality : {24, 50, 90, 100}) {
        SCOPED_TRACE(quality);
        EXPECT_TRUE(encodeBitmap(dir, bmp, optionsFor(OutputFormat::Jpeg, quality)) ==
                    cjpegReference(dir, bmp, quality));
    }
}

// Below 24 a quantisation step passes 255: cjpeg then writes 16-bit tables in an extended
// (SOF1) file, which not every viewer reads; ours stay baseline (SOF0), steps capped at 255.
TEST(JpegQuality, LowestQualitiesStayBaseline) {
    TempDir dir;
    for (const int quality : {1, 23}) {
        SCOPED_TRACE(quality);
        const Bytes ours = encodeBitmap(dir, twin24(gameFrame(kWidth, kHeight)),
                                        optionsFor(OutputFormat::Jpeg, quality));
        EXPECT_NE(ours.find("\xFF\xC0"), Bytes::npos);
        EXPECT_EQ(ours.find("\xFF\xC1"), Bytes::npos);
    }
}

TEST(PictureEncoder, EmptyPictureGivesNothingInEveryFormat) {
    BmpLayout empty;
    empty.width = 0;
    empty.height = 5;
    TempDir dir;
    for (const OutputFormat format : kOutputFormats) {
        SCOPED_TRACE(formatName(format));
        EXPECT_TRUE(encodeBitmap(dir, buildBmp(empty), optionsFor(format)).empty());
    }
}

TEST(PictureEncoder, QualityOutsideTheRangeIsTheCallersMistake) {
    TempDir dir;
    for (const OutputFormat format : kLossy) {
        SCOPED_TRACE(formatName(format));
        for (const int quality : {0, 101}) {
            EXPECT_THROW(encodeBitmap(dir, tinyBitmap(), optionsFor(format, quality)),
                         std::invalid_argument);
        }
    }
    // PNG takes no quality, so none is wrong for it.
    EXPECT_FALSE(encodeBitmap(dir, tinyBitmap(), optionsFor(OutputFormat::Png, 0)).empty());
}

// A black 24-bit bitmap of the size: its rows all there, every byte zero.
Bytes claimedBitmap(std::int32_t width, std::int32_t height) {
    BmpLayout claim;
    claim.width = width;
    claim.height = height;
    const std::size_t stride = (static_cast<std::size_t>(width) * 24 + 31) / 32 * 4;
    claim.pixelData = std::string(stride * static_cast<std::size_t>(std::abs(height)), '\0');
    return buildBmp(claim);
}

TEST(FormatLimits, LargestPictureOfEachFormatIsTaken) {
    struct Case {
        OutputFormat format;
        std::int32_t width, height;
    } const cases[] = {
        {OutputFormat::Webp, 16383, 2},
        {OutputFormat::Webp, 2, 16383},
        {OutputFormat::Avif, 32768, 2},
        {OutputFormat::Jxl, 262144, 1},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(formatName(c.format)) + " " + std::to_string(c.width) + "x" +
                     std::to_string(c.height));
        const std::optional<Picture> decoded = referenceDecode(
            encodeToFile(dir, claimedBitmap(c.width, c.height), optionsFor(c.format)));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->width, static_cast<std::uint32_t>(c.width));
        EXPECT_EQ(decoded->height, static_cast<std::uint32_t>(c.height));
    }
}

}  // namespace
}  // namespace pelliwick::test
