#include "encoders/avifencoder.h"

#include <avif/avif.h>

#include <algorithm>
#include <memory>
#include <string>

#include "base/exceptions.h"
#include "picture/exifblock.h"
#include "picture/wholepicture.h"

namespace pelliwick {

namespace {

// libaom, which Debian's libavif prefers among the encoders it links: on the arena frame rav1e took
// 2.3 s at its fastest and SVT-AV1 11 s, against libaom's 0.4 s at the speed below.
constexpr avifCodecChoice kCodec = AVIF_CODEC_CHOICE_AOM;
// 0.4 to 1 s for a 1920 × 1080 screenshot. Speed 6 (avifenc's default) took 1.6 to 2.8 s on the
// benchmark's arena and indoor frames but 11 to 14 s on the foliage of the outdoor one, speed 7
// still 9 s there: too long for a player waiting in watch mode. At one quantizer speed 8's files
// are the size of speed 6's with 0.2 to 1.2 dB less PSNR; the default quality makes up for it.
constexpr int kSpeed = 8;

static_assert(AVIF_DEFAULT_IMAGE_DIMENSION_LIMIT == 32768 &&
                  AVIF_DEFAULT_IMAGE_SIZE_LIMIT == 16384 * 16384,
              "the limits of wholepicture.h are libavif's");

struct ImageDeleter {
    void operator()(avifImage* image) const { avifImageDestroy(image); }
};
struct EncoderDeleter {
    void operator()(avifEncoder* encoder) const { avifEncoderDestroy(encoder); }
};
struct DataDeleter {
    void operator()(avifRWData* data) const { avifRWDataFree(data); }
};

void check(avifResult result) {
    if (result == AVIF_RESULT_OK) {
        return;
    }
    if (result == AVIF_RESULT_OUT_OF_MEMORY) {
        throw EOutOfMemory("Out of memory");
    }
    throw EInvalidGraphic("AVIF error: " + std::string(avifResultToString(result)));
}

int quantizer(int quality) {
    return ((100 - quality) * AVIF_QUANTIZER_WORST_QUALITY + 50) / 100;
}

}  // namespace

void encodeAvif(RowSource& reader, int quality, const std::optional<CaptureTime>& time,
                unsigned threads, std::vector<std::uint8_t>& out) {
    checkPictureSize(reader, OutputFormat::Avif);  // the claim, whatever rows the file holds
    if (reader.empty()) {
        return;
    }
    const std::unique_ptr<avifImage, ImageDeleter> image(
        avifImageCreate(reader.width(), reader.height(), 8, AVIF_PIXEL_FORMAT_YUV420));
    if (!image) {
        throw EOutOfMemory("Out of memory");
    }
    // What avifenc writes for a PNG without a colour profile: sRGB, BT.601 matrix, full range.
    image->colorPrimaries = AVIF_COLOR_PRIMARIES_BT709;
    image->transferCharacteristics = AVIF_TRANSFER_CHARACTERISTICS_SRGB;
    image->matrixCoefficients = AVIF_MATRIX_COEFFICIENTS_BT601;
    image->yuvRange = AVIF_RANGE_FULL;
    {
        std::vector<std::uint8_t> read;
        const std::uint8_t* bgr = wholeBgrPicture(reader, read);
        avifRGBImage rgb;
        avifRGBImageSetDefaults(&rgb, image.get());
        rgb.format = AVIF_RGB_FORMAT_BGR;
        // Only read: libavif takes the pixels of a conversion to YUV through a pointer it does
        // not write through.
        rgb.pixels = const_cast<std::uint8_t*>(bgr);
        rgb.rowBytes = reader.width() * 3;
        check(avifImageRGBToYUV(image.get(), &rgb));
    }
    if (time) {
        const std::vector<std::uint8_t> exif = exifBlock(*time);
        if (!exif.empty()) {
            avifImageSetMetadataExif(image.get(), exif.data(), exif.size());
        }
    }
    const std::unique_ptr<avifEncoder, EncoderDeleter> encoder(avifEncoderCreate());
    if (!encoder) {
        throw EOutOfMemory("Out of memory");
    }
    encoder->codecChoice = kCodec;
    encoder->maxThreads = static_cast<int>(std::max(threads, 1U));
    encoder->speed = kSpeed;
    encoder->minQuantizer = quantizer(quality);
    encoder->maxQuantizer = encoder->minQuantizer;
    avifRWData encoded = AVIF_DATA_EMPTY;
    const std::unique_ptr<avifRWData, DataDeleter> owner(&encoded);
    check(avifEncoderWrite(encoder.get(), image.get(), &encoded));
    out.insert(out.end(), encoded.data, encoded.data + encoded.size);
}

}  // namespace pelliwick
