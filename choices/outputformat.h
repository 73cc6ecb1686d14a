// What a user's choice of output format means: the word that names it on the command line and in
// the settings file, the name a person reads, the extension its results get, and for the lossy
// formats the quality they are written at (higher is better and larger). JPEG at quality 90 is the
// default: exactly the files the program has always written. The settings file keeps a format or
// a quality only when it is not the default, which isDefaultFormat and isDefaultQuality tell.
#pragma once

#include <optional>
#include <string_view>

namespace pelliwick {

enum class OutputFormat {
    Jpeg,
    Png,  // lossless
    Webp,
    Avif,
    Jxl,  // JPEG XL
};

inline constexpr OutputFormat kDefaultOutputFormat = OutputFormat::Jpeg;
inline constexpr OutputFormat kOutputFormats[] = {OutputFormat::Jpeg, OutputFormat::Png,
                                                  OutputFormat::Webp, OutputFormat::Avif,
                                                  OutputFormat::Jxl};

// "jpeg", "png", "webp", "avif", "jxl".
std::string_view formatWord(OutputFormat format);
// The format a word names, ASCII letter case ignored; nothing for any other word.
std::optional<OutputFormat> formatFromWord(std::string_view word);
// "JPEG", "PNG", "WebP", "AVIF", "JPEG XL".
std::string_view formatName(OutputFormat format);
// ".jpg", ".png", ".webp", ".avif", ".jxl".
std::string_view formatExtension(OutputFormat format);
// The format a file's extension names (".jpeg" too), ASCII letter case ignored; nothing for any
// other extension.
std::optional<OutputFormat> formatFromExtension(std::string_view extension);

struct QualityRange {
    int lowest;
    int highest;
    bool contains(int quality) const { return quality >= lowest && quality <= highest; }
};

// Every lossy format takes a quality; PNG, being lossless, does not.
bool takesQuality(OutputFormat format);
// The qualities the format takes; nothing for PNG.
std::optional<QualityRange> qualityRange(OutputFormat format);
// The quality the format is written at unless the user chose another; nothing for PNG.
std::optional<int> defaultQuality(OutputFormat format);

bool isDefaultFormat(OutputFormat format);
// Whether `quality` is the format's default; always true for PNG, which takes none.
bool isDefaultQuality(OutputFormat format, int quality);

}  // namespace pelliwick
