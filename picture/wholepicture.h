// The whole picture of a RowSource in one buffer, for the encoders whose libraries take a picture
// only whole (WebP, AVIF, JPEG XL). Each format has its largest picture, which bounds the memory
// its encoder takes; a larger picture is refused before any memory is asked for.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "choices/outputformat.h"
#include "picture/bmpreader.h"

namespace pelliwick {

struct PictureLimit {
    std::uint32_t maxWidth;
    std::uint32_t maxHeight;
    std::uint64_t maxPixels;
};

// The largest picture of each format taken whole, what its decoders are bound to accept: WebP a
// side of 16383; AVIF a side of 32768 and 16384 × 16384 pixels (libavif's default limits); JPEG XL
// a side of 262144 and 2^28 pixels (codestream level 5, which its encoder keeps to unless told
// otherwise). Each encoder checks that its library agrees.
PictureLimit wholePictureLimit(OutputFormat format);

// Errors: EInvalidGraphic "The picture is too large for <format> (W × H)" when the reader's picture
// exceeds the limit.
void checkPictureSize(const RowSource& reader, std::string_view formatName, PictureLimit limit);
// As above, with the format's own name and limit.
void checkPictureSize(const RowSource& reader, OutputFormat format);

enum class ChannelOrder { Bgr, Rgb };

// Every row of the reader's picture, top first, three bytes a pixel in `order`, rows unpadded.
// Check the size first. Errors: EOutOfMemory, and the reader's errors.
std::vector<std::uint8_t> readWholePicture(RowSource& reader, ChannelOrder order);
// The same blue first, without a copy where the reader holds the picture so already
// (RowSource::wholeBgr); else read into `storage`. Valid while both are.
const std::uint8_t* wholeBgrPicture(RowSource& reader, std::vector<std::uint8_t>& storage);

// A whole picture in memory, three bytes a pixel blue first, rows unpadded, handed out as a
// RowSource. It does not own the pixels.
class WholePictureRows : public RowSource {
public:
    WholePictureRows(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height);

    std::uint32_t width() const override { return m_width; }
    std::uint32_t height() const override { return m_height; }
    std::uint64_t fileSize() const override { return std::uint64_t{m_width} * m_height * 3; }
    BmpRows rows(std::uint32_t first) override;
    const std::uint8_t* wholeBgr() const override { return m_pixels; }

private:
    static constexpr std::uint32_t kStrip = 64;
    const std::uint8_t* m_pixels;
    std::uint32_t m_width;
    std::uint32_t m_height;
    std::uint8_t* m_strip[kStrip] = {};
};

}  // namespace pelliwick
