/*
 * Bounds a picture by its output format and gathers a RowSource's strips into one unpadded buffer
 * of three bytes a pixel. The size check runs first, since the read itself refuses only sizes that
 * memory cannot address or supply. An encoder that wants blue first can skip the copy when the
 * reader already holds such a buffer. WholePictureRows goes the other way and hands a finished
 * buffer out again in strips.
 */
#include "picture/wholepicture.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>

#include "base/exceptions.h"

namespace pelliwick {

PictureLimit wholePictureLimit(OutputFormat format) {
    switch (format) {
        case OutputFormat::Webp:
            return {16383, 16383, std::uint64_t{16383} * 16383};
        case OutputFormat::Avif:
            return {32768, 32768, std::uint64_t{16384} * 16384};
        case OutputFormat::Jxl:
            return {262144, 262144, std::uint64_t{1} << 28};
        case OutputFormat::Jpeg:
        case OutputFormat::Png:
            break;
    }
    throw std::invalid_argument("not a format taken whole");
}

void checkPictureSize(const RowSource& reader, OutputFormat format) {
    checkPictureSize(reader, formatName(format), wholePictureLimit(format));
}

void checkPictureSize(const RowSource& reader, std::string_view formatName, PictureLimit limit) {
    const std::uint32_t height = reader.claimedHeight();
    const std::uint64_t pixels = static_cast<std::uint64_t>(reader.width()) * height;
    // Sides and area are separate bounds: for AVIF 32768 × 8192 is exactly 16384 × 16384 pixels
    // and passes, while 32768 × 8193 is refused though both sides fit.
    if (reader.width() > limit.maxWidth || height > limit.maxHeight || pixels > limit.maxPixels) {
        throw EInvalidGraphic("The picture is too large for " + std::string(formatName) + " (" +
                              std::to_string(reader.width()) + " × " + std::to_string(height) +
                              ")");
    }
}

std::vector<std::uint8_t> readWholePicture(RowSource& reader, ChannelOrder order) {
    const std::uint32_t width = reader.width();
    const std::uint32_t height = reader.height();
    constexpr std::size_t kMaxSize = std::numeric_limits<std::ptrdiff_t>::max();
    // Dividing instead of multiplying keeps the test itself from overflowing, and height is tested
    // first because it is a divisor. Past this point stride * height cannot wrap.
    if (height != 0 && width > kMaxSize / 3 / height) {
        throw EOutOfMemory("Out of memory");
    }
    const std::size_t stride = std::size_t{width} * 3;
    std::vector<std::uint8_t> picture;
    try {
        picture.resize(stride * height);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory("Out of memory");
    }
    std::uint32_t y = 0;
    while (y < height) {
        const BmpRows strip = reader.rows(y);
        // A strip may reach past the rows still wanted, so the count is capped to stay inside the
        // buffer. The strip is used up before the next rows() call, which may reuse its row
        // pointers.
        const std::uint32_t count = std::min(strip.count, height - y);
        for (std::uint32_t i = 0; i < count; ++i, ++y) {
            std::uint8_t* out = picture.data() + stride * y;
            const std::uint8_t* in = strip.rows[i];
            if (order == ChannelOrder::Bgr) {
                std::memcpy(out, in, stride);
                continue;
            }
            // Swaps the outer bytes of each pixel: 10, 20, 30 becomes 30, 20, 10.
            for (std::size_t x = 0; x < stride; x += 3) {
                out[x] = in[x + 2];
                out[x + 1] = in[x + 1];
                out[x + 2] = in[x];
            }
        }
    }
    return picture;
}

const std::uint8_t* wholeBgrPicture(RowSource& reader, std::vector<std::uint8_t>& storage) {
    if (const std::uint8_t* pixels = reader.wholeBgr()) {
        return pixels;
    }
    storage = readWholePicture(reader, ChannelOrder::Bgr);
    return storage.data();
}

WholePictureRows::WholePictureRows(const std::uint8_t* pixels, std::uint32_t width,
                                   std::uint32_t height)
    : m_pixels(pixels), m_width(width), m_height(height) {}

BmpRows WholePictureRows::rows(std::uint32_t first) {
    // `first` must not exceed the height, or the unsigned subtraction wraps. With 100 rows, 0
    // gives 64 rows, 64 gives 36 and 100 gives none.
    const std::uint32_t count = std::min(kStrip, m_height - first);
    const std::size_t stride = std::size_t{m_width} * 3;
    for (std::uint32_t i = 0; i < count; ++i) {
        // The rows are only read: BmpRows is shared with readers that fill their own.
        m_strip[i] = const_cast<std::uint8_t*>(m_pixels + stride * (first + i));
    }
    return BmpRows{m_strip, count};
}

}  // namespace pelliwick
