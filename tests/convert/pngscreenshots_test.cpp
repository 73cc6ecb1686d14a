// PNG screenshots in System/Screenshots, as Unreal Tournament writes them since the 469 patches:
// converted exactly as a bitmap of the same pixels would be, and kept whenever a bitmap would be.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <set>

#include "base/pathterms.h"
#include "convert/conversionrun.h"
#include "support/bitmapbuilder.h"
#include "support/fakewindow.h"
#include "support/files.h"
#include "support/jpegtools.h"
#include "support/recordingobserver.h"
#include "support/tempdir.h"

namespace pelliwick {
namespace {

using test::Bytes;
using test::entryNames;
using test::exists;
using test::Picture;
using test::readFile;
using test::Rgb;
using test::TempDir;
using test::writeFile;

// `makePng` handles depths of 8 and 16 only: it takes `bitDepth / 8` as the bytes per sample, and
// a smaller depth would need packed rows that it does not build. The colour type and depth go to
// libpng unchanged, so they must be a pair PNG allows.
struct PngForm {
    const char* name;
    int colorType;
    int bitDepth;
    bool interlaced = false;
};

// A PNG of the form, written with libpng from samples made from `seed`, and the picture a bitmap
// of it should hold: alpha over black, 16-bit channels rounded to 8 bits.
struct PngSample {
    Bytes png;
    // Worked out beside the rows from the same samples and not read back from `png`, so it does
    // not depend on any PNG reader.
    Picture expected;
};

PngSample makePng(const PngForm& form, std::uint32_t width, std::uint32_t height,
                  std::uint32_t seed) {
    const Picture source = test::makePicture(width, height, seed);
    // From another seed, so that alpha and the low bytes do not simply repeat the colour channels.
    const Picture shade = test::makePicture(width, height, seed + 1);  // alpha and low bytes
    const test::Indexed indexed = test::makeIndexed(width, height, 16, seed);
    const bool grey = (form.colorType & PNG_COLOR_MASK_COLOR) == 0;
    const bool alpha = (form.colorType & PNG_COLOR_MASK_ALPHA) != 0;
    const bool palette = form.colorType == PNG_COLOR_TYPE_PALETTE;
    // A palette type also has the colour bit set, so it has to be picked out first or it would
    // count as three channels. Otherwise grey with alpha gives 1 + 1 = 2 and RGB with alpha 3 + 1
    // = 4.
    const int channels = palette ? 1 : (grey ? 1 : 3) + (alpha ? 1 : 0);
    const int bytesPerSample = form.bitDepth / 8;

    PngSample sample;
    sample.expected = {width, height, {}};
    std::vector<std::vector<png_byte>> rows(height);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // The row gets the index and the expected picture the colour it points to. No alpha is
            // involved, so the rest of the pixel's work is skipped.
            if (palette) {
                rows[y].push_back(indexed.indices[y * width + x]);
                sample.expected.pixels.push_back(indexed.palette[indexed.indices[y * width + x]]);
                continue;
            }
            int values[4] = {source.at(x, y, 0), source.at(x, y, 1), source.at(x, y, 2),
                             shade.at(x, y, 2)};
            double eight[4] = {};
            for (int c = 0; c < channels; ++c) {
                // Grey forms take red as their grey level, and their second channel is alpha, kept
                // at index 3 of `values`.
                const int value = grey ? values[c == 0 ? 0 : 3] : values[c];
                if (bytesPerSample == 2) {
                    // PNG stores the high byte first. The expected value is rounded, not cut: 100
                    // with low byte 250 is 25850, and 25850 / 257 = 100.58 gives 101, where
                    // dropping the low byte would give 100.
                    const int wide = value * 256 + shade.at(x, y, c % 3);
                    rows[y].push_back(static_cast<png_byte>(wide >> 8));
                    rows[y].push_back(static_cast<png_byte>(wide));
                    eight[c] = std::round(wide * 255.0 / 65535.0);
                } else {
                    rows[y].push_back(static_cast<png_byte>(value));
                    eight[c] = value;
                }
            }
            // Alpha is the last channel when there is one: index 1 for grey, 3 for RGB. Without
            // it, 255 makes `over` return the value unchanged.
            const double a = alpha ? eight[channels - 1] : 255.0;
            // Black adds nothing, so blending is a plain scaling: 200 at alpha 128 gives 100.39,
            // stored as 100.
            const auto over = [&](double v) {
                return static_cast<std::uint8_t>(std::lround(v * a / 255.0));
            };
            sample.expected.pixels.push_back(
                grey ? Rgb{over(eight[0]), over(eight[0]), over(eight[0])}
                     : Rgb{over(eight[0]), over(eight[1]), over(eight[2])});
        }
    }

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng hands over its output piece by piece. The lambda has to convert to a plain function
    // pointer and so captures nothing; it reaches `sample.png` through the I/O pointer, and
    // `sample` must stay in place until the writing ends.
    png_set_write_fn(
        png, &sample.png,
        [](png_structp p, png_bytep data, std::size_t size) {
            static_cast<Bytes*>(png_get_io_ptr(p))->append(reinterpret_cast<char*>(data), size);
        },
        nullptr);
    png_set_IHDR(png, info, width, height, form.bitDepth, form.colorType,
                 form.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> colours;
    for (const Rgb& c : indexed.palette) {
        colours.push_back({c.r, c.g, c.b});
    }
    // Has to be set before `png_write_info`, which writes the palette chunk ahead of the picture
    // data.
    if (palette) {
        png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
    }
    // These point into `rows`, which must not be resized from here until the image is written.
    std::vector<png_bytep> pointers;
    for (auto& row : rows) {
        pointers.push_back(row.data());
    }
    png_write_info(png, info);
    // Takes whole rows even for the interlaced form, since libpng makes the Adam7 passes itself.
    png_write_image(png, pointers.data());
    // Writes the IEND chunk. Without it the file would look like one that is still being written.
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return sample;
}

// The position in this table is also the shot's number and its offset to the seed in `writeForms`.
// The first entry doubles as the plain sample of the tests that need just one PNG.
const PngForm kForms[] = {
    {"rgb8", PNG_COLOR_TYPE_RGB, 8},
    {"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8},
    {"rgb16", PNG_COLOR_TYPE_RGB, 16},
    {"rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16},
    {"palette", PNG_COLOR_TYPE_PALETTE, 8},
    {"grey", PNG_COLOR_TYPE_GRAY, 8},
    {"greyalpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8},
    {"interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 8, true},
};

// Holds one game folder and one destination in a temporary tree. A test writes its shots, sets the
// mode in `m_host.choices`, calls `run` and then reads `m_observer` and the disk.
class PngScreenshots : public ::testing::Test {
protected:
    PngScreenshots() {
        // Creates the system folder above it as well, where the tests put their bitmaps.
        std::filesystem::create_directories(m_shots);
        std::filesystem::create_directories(m_dest);
        m_host.choices.gameDirectory = m_root / "UnrealTournament";
        m_host.choices.destination = m_root / "Shots";
    }

    // The forms written as Shot0000.png on, an hour old but for the first: one that was just
    // written but ends in its IEND chunk is whole and need not wait.
    std::vector<PngSample> writeForms() {
        std::vector<PngSample> samples;
        int i = 0;
        for (const PngForm& form : kForms) {
            samples.push_back(makePng(form, 19, 11, 40 + i));
            writeFile(shotPath(i), samples.back().png);
            if (i > 0) {
                test::setModificationTime(shotPath(i), std::time(nullptr) - 3600);
            }
            ++i;
        }
        return samples;
    }
    std::string shotName(int i) const {
        // Room for any 32-bit int: four letters, at most eleven characters of number and the
        // closing zero make 16.
        char name[16];
        std::snprintf(name, sizeof name, "Shot%04d", i);
        return name;
    }
    std::string shotPath(int i) const { return m_shots + shotName(i) + ".png"; }

    void run() { convertScreenshots(m_host.choices, &m_observer); }

    // Declared before the paths, because members are initialised in this order and the paths are
    // built from it.
    TempDir m_root;
    std::string m_system = m_root / "UnrealTournament/SYSTEM/";
    std::string m_shots = m_root / "UnrealTournament/SYSTEM/ScreenShots/";  // found in any case
    std::string m_dest = m_root / "Shots/";
    test::FakeWindow m_host;
    PictureConverter m_converter;
    // Keeps collecting across runs. Tests that run more than once clear `outcomes` first and read
    // `statusTexts` from its end.
    test::RecordingObserver m_observer;
};

// Mode 0 puts each JPEG beside its source and mode 1 in the destination. Either way it must match,
// byte for byte, the reference made from a 24-bit bitmap of the expected pixels.
TEST_F(PngScreenshots, EveryFormBecomesTheJpegOfItsBitmapTwin) {
    for (const int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        // Written anew for each mode, because converting removes the sources.
        const std::vector<PngSample> samples = writeForms();
        writeFile(m_system + "ShotBmp.bmp", test::tinyBitmap());
        m_host.choices.mode = conversionModeAt(mode);
        m_observer.outcomes.clear();
        run();
        // The eight forms and the one bitmap, so the last text reads "Converted 9 of 9 files."
        const std::string n = std::to_string(samples.size() + 1);
        EXPECT_EQ(m_observer.statusTexts.back(), "Converted " + n + " of " + n + " files.");
        EXPECT_EQ(m_observer.statusTexts[m_observer.statusTexts.size() - 2],
                  "Converting " + n + " of " + n + " files.");
        // Bitmaps first, then the PNGs.
        ASSERT_EQ(m_observer.outcomes.size(), samples.size() + 1);
        EXPECT_EQ(namePart(m_observer.outcomes[0].source), "ShotBmp.bmp");
        const std::string folder = mode == 0 ? m_shots : m_dest;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            SCOPED_TRACE(kForms[i].name);
            EXPECT_EQ(m_observer.outcomes[i + 1].result, ScreenshotResult::Converted)
                << m_observer.outcomes[i + 1].error;
            EXPECT_FALSE(exists(shotPath(static_cast<int>(i))));
            const std::string jpeg = folder + shotName(static_cast<int>(i)) + ".jpg";
            EXPECT_EQ(readFile(jpeg),
                      test::cjpegReference(m_root, test::twin24(samples[i].expected)));
            // Cleared away so that the second mode starts without results of the first.
            std::filesystem::remove(jpeg);
        }
        std::filesystem::remove(mode == 0 ? m_system + "ShotBmp.jpg" : m_dest + "ShotBmp.jpg");
    }
}

// Compares all the bytes, so decoding a PNG and writing it again would not pass, even with the
// same pixels.
TEST_F(PngScreenshots, MoveKeepsThePngAsItIs) {
    const std::vector<PngSample> samples = writeForms();
    m_host.choices.mode = conversionModeAt(2);
    run();
    for (std::size_t i = 0; i < samples.size(); ++i) {
        EXPECT_EQ(readFile(m_dest + shotName(static_cast<int>(i)) + ".png"), samples[i].png);
        EXPECT_FALSE(exists(shotPath(static_cast<int>(i))));
    }
}

// The summary names the folder the last result went to as it stands on disk, which is where the
// window's "Open folder" leads: beside a PNG, that is the screenshots folder, not the system one.
TEST_F(PngScreenshots, TheSummaryNamesTheFolderOfTheLastResult) {
    const Bytes png = makePng(kForms[0], 19, 11, 3).png;
    const struct {
        int mode;
        OutputFormat format;
        bool bitmap, shot;
        std::string folder;
    } cases[] = {
        {0, OutputFormat::Jpeg, true, false, m_system},
        {0, OutputFormat::Jpeg, false, true, m_shots},
        {0, OutputFormat::Jpeg, true, true, m_shots},  // the PNGs come last
        {0, OutputFormat::Png, true, true, m_system},  // the PNG is left as it is
        {0, OutputFormat::Png, false, true, ""},
        {1, OutputFormat::Jpeg, true, true, m_dest},
        {2, OutputFormat::Jpeg, false, true, m_dest},
        {0, OutputFormat::Jpeg, false, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.mode << " " << formatWord(c.format) << " " << c.bitmap << c.shot);
        // Each case starts from empty folders. Removing the system folder takes the screenshots
        // folder inside it along, so both are created again.
        std::filesystem::remove_all(m_dest);
        std::filesystem::remove_all(m_system);
        std::filesystem::create_directories(m_shots);
        std::filesystem::create_directories(m_dest);
        if (c.bitmap) {
            writeFile(m_system + "Shot0001.bmp", test::tinyBitmap());
        }
        if (c.shot) {
            writeFile(shotPath(1), png);
        }
        // A copy, so that one case's settings do not reach the next.
        Choices choices = m_host.choices;
        choices.gameDirectory = m_root / "unrealtournament";  // the folders as on disk are named
        choices.mode = conversionModeAt(c.mode);
        choices.format = c.format;
        EXPECT_EQ(convertScreenshots(choices).resultFolder, c.folder);
    }
}

TEST_F(PngScreenshots, DamagedOrUnfinishedPngsStay) {
    const Bytes good = makePng(kForms[0], 19, 11, 7).png;
    Bytes badCrc = good;
    // One flipped bit leaves the length and the end chunk as they were, so only reading the data
    // can show the damage.
    badCrc[good.size() / 2] ^= 0x40;  // inside the picture data
    // The IEND chunk takes the last 12 bytes, so this cut removes it and 18 bytes before it.
    const Bytes cut = good.substr(0, good.size() - 30);
    const struct Case {
        Bytes content;
        bool justWritten;
        ScreenshotResult result;
    } cases[] = {
        {badCrc, false, ScreenshotResult::Failed},
        {cut, false, ScreenshotResult::Failed},
        {cut, true, ScreenshotResult::Kept},  // its writer has not appended the end chunk yet
        {good.substr(0, 5), true, ScreenshotResult::Kept},
    };
    for (const int mode : {0, 1}) {
        m_host.choices.mode = conversionModeAt(mode);
        m_observer.outcomes.clear();
        int i = 0;
        for (const Case& c : cases) {
            writeFile(shotPath(i), c.content);
            if (!c.justWritten) {
                test::setModificationTime(shotPath(i), std::time(nullptr) - 3600);
            }
            ++i;
        }
        run();
        EXPECT_EQ(m_observer.statusTexts.back(), "Converted 0 of 4 files; 2 failed, 2 kept.");
        ASSERT_EQ(m_observer.outcomes.size(), std::size(cases));
        for (const ScreenshotOutcome& outcome : m_observer.outcomes) {
            // Outcomes are matched to cases by the number in the name and not by their order:
            // "Shot0002.png" gives "0002", so case 2.
            const std::size_t k = std::stoul(namePart(outcome.source).substr(4, 4));
            SCOPED_TRACE(k);
            EXPECT_EQ(outcome.result, cases[k].result);
            // Failed or kept, the source must still hold exactly what was written.
            EXPECT_EQ(readFile(shotPath(static_cast<int>(k))), cases[k].content);
            if (k == 0) {
                EXPECT_EQ(outcome.error, "PNG image is not valid");
            } else if (k == 2) {
                EXPECT_NE(outcome.error.find("still being written"), std::string::npos);
            }
        }
        EXPECT_EQ(entryNames(m_dest), std::set<std::string>{});
        // Four entries are the four sources, so no partial JPEG was left beside them in mode 0.
        EXPECT_EQ(entryNames(m_shots).size(), std::size(cases));
    }
}

}  // namespace
}  // namespace pelliwick
