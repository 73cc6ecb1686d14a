// What each output format choice means: its words, names, extensions and qualities, and the rule
// the settings file keeps only what differs from the default by.
#include "choices/outputformat.h"

#include <gtest/gtest.h>

namespace pelliwick {
namespace {

TEST(OutputFormat, EachFormatHasItsWordNameExtensionAndQualities) {
    struct Case {
        OutputFormat format;
        const char* word;
        const char* name;
        const char* extension;
        // Empty for a format that takes no quality, here PNG. JPEG's 90 is fixed in the table,
        // while WebP, AVIF and JPEG XL read theirs from defaultQuality, so their defaults can
        // change without an edit here.
        std::optional<int> quality;
    } const cases[] = {
        {OutputFormat::Jpeg, "jpeg", "JPEG", ".jpg", 90},
        {OutputFormat::Png, "png", "PNG", ".png", std::nullopt},
        {OutputFormat::Webp, "webp", "WebP", ".webp", defaultQuality(OutputFormat::Webp)},
        {OutputFormat::Avif, "avif", "AVIF", ".avif", defaultQuality(OutputFormat::Avif)},
        {OutputFormat::Jxl, "jxl", "JPEG XL", ".jxl", defaultQuality(OutputFormat::Jxl)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(formatWord(c.format), c.word);
        EXPECT_EQ(formatFromWord(c.word), c.format);
        EXPECT_EQ(formatName(c.format), c.name);
        EXPECT_EQ(formatExtension(c.format), c.extension);
        EXPECT_EQ(defaultQuality(c.format), c.quality);
        // Whether a format takes a quality, has a range and has a default must agree, or a caller
        // could ask for a range that is not there.
        EXPECT_EQ(takesQuality(c.format), c.quality.has_value());
        EXPECT_EQ(qualityRange(c.format).has_value(), c.quality.has_value());
        if (c.quality) {
            const QualityRange range = *qualityRange(c.format);
            EXPECT_EQ(range.lowest, 1);
            EXPECT_EQ(range.highest, 100);
            EXPECT_TRUE(range.contains(*c.quality));
            EXPECT_TRUE(isDefaultQuality(c.format, *c.quality));
            EXPECT_FALSE(isDefaultQuality(c.format, *c.quality - 1));
        } else {
            // With no quality to take, 0 and 75 alike count as the default, so neither is a
            // difference worth keeping.
            EXPECT_TRUE(isDefaultQuality(c.format, 0));
            EXPECT_TRUE(isDefaultQuality(c.format, 75));
        }
        EXPECT_EQ(isDefaultFormat(c.format), c.format == OutputFormat::Jpeg);
    }
}

TEST(OutputFormat, WordsAreReadWhateverTheirCaseAndNothingElse) {
    EXPECT_EQ(formatFromWord("WebP"), OutputFormat::Webp);
    EXPECT_EQ(formatFromWord("JXL"), OutputFormat::Jxl);
    // The whole text has to be the word: spaces are not trimmed, and neither an extension such as
    // jpg nor the display name JPEG XL is accepted.
    for (const char* word : {"", "jpg", "jpeg ", " png", "jpeg-xl", "JPEG XL", "gif"}) {
        SCOPED_TRACE(word);
        EXPECT_EQ(formatFromWord(word), std::nullopt);
    }
}

}  // namespace
}  // namespace pelliwick
