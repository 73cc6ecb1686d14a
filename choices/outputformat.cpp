#include "choices/outputformat.h"

#include "base/asciicase.h"

namespace pelliwick {

namespace {

struct FormatFacts {
    std::string_view word;
    std::string_view name;
    std::string_view extension;
    int defaultQuality;  // 0: takes no quality
};

// Each lossy default but JPEG's is the lowest quality whose PSNR and SSIM reach JPEG 90's on three
// game frames: the benchmark arena, a dark indoor frame with a HUD, a bright outdoor frame
// (bench/sweep-formats.sh). Each gives smaller files than JPEG 90 on all three; the dark frame,
// whose SSIM falls under JPEG's below them, decides all three.
constexpr FormatFacts kFacts[] = {
    {"jpeg", "JPEG", ".jpg", 90},    // the program's files of old, byte for byte
    {"png", "PNG", ".png", 0},       // lossless
    {"webp", "WebP", ".webp", 91},   // 13-27% smaller than JPEG 90
    {"avif", "AVIF", ".avif", 82},   // AV1 quantizer 11; 12-56% smaller
    {"jxl", "JPEG XL", ".jxl", 91},  // butteraugli distance 0.91; 30-38% smaller
};

constexpr QualityRange kLossyRange{1, 100};

const FormatFacts& facts(OutputFormat format) {
    return kFacts[static_cast<int>(format)];
}

}  // namespace

std::string_view formatWord(OutputFormat format) {
    return facts(format).word;
}

std::optional<OutputFormat> formatFromWord(std::string_view word) {
    for (OutputFormat format : kOutputFormats) {
        if (equalIgnoringCase(word, formatWord(format))) {
            return format;
        }
    }
    return std::nullopt;
}

std::string_view formatName(OutputFormat format) {
    return facts(format).name;
}

std::string_view formatExtension(OutputFormat format) {
    return facts(format).extension;
}

std::optional<OutputFormat> formatFromExtension(std::string_view extension) {
    if (equalIgnoringCase(extension, ".jpeg")) {
        return OutputFormat::Jpeg;
    }
    for (OutputFormat format : kOutputFormats) {
        if (equalIgnoringCase(extension, formatExtension(format))) {
            return format;
        }
    }
    return std::nullopt;
}

bool takesQuality(OutputFormat format) {
    return facts(format).defaultQuality != 0;
}

std::optional<QualityRange> qualityRange(OutputFormat format) {
    if (!takesQuality(format)) {
        return std::nullopt;
    }
    return kLossyRange;
}

std::optional<int> defaultQuality(OutputFormat format) {
    if (!takesQuality(format)) {
        return std::nullopt;
    }
    return facts(format).defaultQuality;
}

bool isDefaultFormat(OutputFormat format) {
    return format == kDefaultOutputFormat;
}

bool isDefaultQuality(OutputFormat format, int quality) {
    return !takesQuality(format) || quality == facts(format).defaultQuality;
}

}  // namespace pelliwick
