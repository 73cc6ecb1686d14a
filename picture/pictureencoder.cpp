/*
 * Settles the quality first, then sends the picture to one of three encoders by format: the JPEG
 * object made in the constructor, the PNG function, or the helper process made on demand. They all
 * append to the caller's vector. Memory failures inside the dispatch leave as EOutOfMemory.
 */
#include "picture/pictureencoder.h"

#include <new>
#include <stdexcept>
#include <string>

#include "base/exceptions.h"
#include "picture/encoderprocess.h"
#include "picture/exifblock.h"
#include "picture/jpegencoder.h"
#include "picture/pngencoder.h"

namespace pelliwick {

namespace {

// Gives 0 for a format without a quality range. The default is dereferenced even when a quality
// was given, so each format with a range must have a default too.
int chosenQuality(const EncodeOptions& options) {
    const std::optional<QualityRange> range = qualityRange(options.format);
    if (!range) {
        return 0;
    }
    const int quality = options.quality.value_or(*defaultQuality(options.format));
    if (!range->contains(quality)) {
        throw std::invalid_argument("quality " + std::to_string(quality) + " is outside " +
                                    std::string(formatName(options.format)) + "'s range");
    }
    return quality;
}

}  // namespace

PictureEncoder::PictureEncoder() : m_jpeg(std::make_unique<JpegEncoder>()) {}

// Defined here because destroying m_jpeg needs the complete JpegEncoder, which the header only
// declares.
PictureEncoder::~PictureEncoder() = default;

void PictureEncoder::encode(RowSource& reader, const EncodeOptions& options,
                            std::vector<std::uint8_t>& out) {
    const int quality = chosenQuality(options);
    const std::optional<CaptureTime>& time = options.captureTime;
    try {
        switch (options.format) {
            case OutputFormat::Jpeg: {
                const std::vector<std::uint8_t> exif =
                    time ? exifBlock(*time) : std::vector<std::uint8_t>{};
                m_jpeg->encode(reader, out, quality, exif);
                return;
            }
            case OutputFormat::Png:
                encodePng(reader, time, out);
                return;
            case OutputFormat::Webp:
            case OutputFormat::Avif:
            case OutputFormat::Jxl:
                // Runs that write only JPEG or PNG never create the helper object.
                if (!m_helper) {
                    m_helper = std::make_unique<EncoderProcess>();
                }
                m_helper->encode(reader, options.format, quality, time, options.threads,
                                 options.limits, out);
                return;
        }
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory("Out of memory");
    }
    // Each case returns, so only a value outside the listed formats gets here.
    throw std::invalid_argument("no such output format");
}

}  // namespace pelliwick
