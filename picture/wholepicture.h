// The whole picture of a RowSource in one buffer, for the encoders whose libraries take a picture
// only whole (WebP, AVIF, JPEG XL). Each format has its largest picture, which bounds the memory
// its encoder takes; a larger picture is refused before any memory is asked for.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "picture/bmpreader.h"

namespace pelliwick {

struct PictureLimit {
    std::uint32_t maxWidth;
    std::uint32_t maxHeight;
    std::uint64_t maxPixels;
};

// Errors: EInvalidGraphic "The picture is too large for <format> (W × H)" when the reader's picture
// exceeds the limit.
void checkPictureSize(const RowSource& reader, std::string_view formatName, PictureLimit limit);

enum class ChannelOrder { Bgr, Rgb };

// Every row of the reader's picture, top first, three bytes a pixel in `order`, rows unpadded.
// Check the size first. Errors: EOutOfMemory, and the reader's errors.
std::vector<std::uint8_t> readWholePicture(RowSource& reader, ChannelOrder order);

}  // namespace pelliwick
