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

constexpr FormatFacts kFacts[] = {
    {"jpeg", "JPEG", ".jpg", 90},  {"png", "PNG", ".png", 0},      {"webp", "WebP", ".webp", 90},
    {"avif", "AVIF", ".avif", 70}, {"jxl", "JPEG XL", ".jxl", 90},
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
