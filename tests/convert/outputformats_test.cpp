// The run in each output format, with real files and each format's reference decoder: the names
// its results get, what they hold, the time they keep, and the screenshots left as they are.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <set>

#include "base/pathterms.h"
#include "convert/conversionrun.h"
#include "support/bitmapbuilder.h"
#include "support/clocks.h"
#include "support/encoderhelper.h"
#include "support/fakewindow.h"
#include "support/files.h"
#include "support/jpegtools.h"
#include "support/picturetools.h"
#include "support/recordingobserver.h"
#include "support/tempdir.h"

namespace pelliwick {
namespace {

using test::entryNames;
using test::exists;
using test::readFile;
using test::TempDir;
using test::writeFile;

class OutputFormats : public ::testing::Test {
protected:
    OutputFormats() {
        std::filesystem::create_directories(m_system);
        std::filesystem::create_directories(m_dest);
        m_choices.gameDirectory = m_root / "UT2003";
        m_choices.destination = m_root / "Shots";
    }

    void addBitmap(const std::string& name) {
        writeFile(m_system + name, test::twin24(m_picture));
        test::setModificationTime(m_system + name, test::utcForLocal(test::kJuly2003Local), 250);
    }

    void run() {
        m_observer = test::RecordingObserver();
        convertScreenshots(m_choices, &m_observer);
    }

    TempDir m_root;
    std::string m_system = m_root / "UT2003/System/";
    std::string m_dest = m_root / "Shots/";
    const test::Picture m_picture = test::makePicture(40, 24, 3);
    Choices m_choices;
    test::RecordingObserver m_observer;
};

struct timespec modified(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mtim;
}

// The EXIF DateTimeOriginal exiftool reads in the file; empty when there is none.
std::string dateTimeOriginal(const std::string& path) {
    const std::string command = "exiftool -s3 -DateTimeOriginal '" + path + "' 2>/dev/null";
    const std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    char line[64] = {};
    if (!pipe || std::fgets(line, sizeof line, pipe.get()) == nullptr) {
        return {};
    }
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

// Each format through the run: its extension, a file its reference decoder reads, the PNG with the
// very pixels, the JPEG at its default quality cjpeg's bytes, and the time kept on the file.
TEST_F(OutputFormats, EachFormatGivesItsExtensionReadByItsDecoder) {
    const struct {
        OutputFormat format;
        std::optional<int> quality;
        const char* name;
        double leastPsnr;  // 0: the bytes or pixels are compared exactly
    } cases[] = {
        {OutputFormat::Jpeg, {}, "Shot0001.jpg", 0},
        {OutputFormat::Jpeg, 50, "Shot0001.jpg", 0},
        {OutputFormat::Png, {}, "Shot0001.png", 0},
        {OutputFormat::Webp, {}, "Shot0001.webp", 20},
        {OutputFormat::Avif, 60, "Shot0001.avif", 15},
        {OutputFormat::Jxl, {}, "Shot0001.jxl", 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const ConversionMode mode : {ConversionMode::Here, ConversionMode::ToDestination}) {
            addBitmap("Shot0001.bmp");
            m_choices.mode = mode;
            m_choices.format = c.format;
            m_choices.quality = c.quality;
            run();
            const std::string result = (mode == ConversionMode::Here ? m_system : m_dest) + c.name;
            ASSERT_EQ(m_observer.outcomes.size(), 1u);
            EXPECT_EQ(m_observer.outcomes[0].result, ScreenshotResult::Converted)
                << m_observer.outcomes[0].error;
            EXPECT_EQ(m_observer.outcomes[0].target, result);
            EXPECT_FALSE(exists(m_system + "Shot0001.bmp"));
            const std::optional<test::Picture> decoded = test::referenceDecode(result);
            ASSERT_TRUE(decoded.has_value());
            if (c.format == OutputFormat::Jpeg) {
                EXPECT_TRUE(readFile(result) == test::cjpegReference(m_root,
                                                                     test::twin24(m_picture),
                                                                     c.quality.value_or(90)));
            } else if (c.format == OutputFormat::Png) {
                EXPECT_TRUE(std::isinf(test::psnr(*decoded, m_picture)));
            } else {
                EXPECT_GE(test::psnr(*decoded, m_picture), c.leastPsnr);
            }
            const struct timespec time = modified(result);
            EXPECT_EQ(time.tv_sec, test::utcForLocal(test::kJuly2003Local));
            EXPECT_EQ(time.tv_nsec, 250);
            std::filesystem::remove(result);
        }
    }
}

// A taken name is numbered among results of the same extension only.
TEST_F(OutputFormats, NumberingIsPerExtension) {
    addBitmap("Shot0001.bmp");
    addBitmap("Shot0002.bmp");
    writeFile(m_system + "Shot0001.webp", "older");
    writeFile(m_system + "Shot0002.jpg", "older");
    m_choices.format = OutputFormat::Webp;
    run();
    EXPECT_EQ(entryNames(m_system), (std::set<std::string>{"Shot0001.webp", "Shot0001_1.webp",
                                                           "Shot0002.jpg", "Shot0002.webp"}));
    EXPECT_EQ(readFile(m_system + "Shot0001.webp"), "older");
    EXPECT_TRUE(test::referenceDecode(m_system + "Shot0001_1.webp").has_value());

    // Named by the time, the same: the extension is the format's.
    addBitmap("Shot0003.bmp");
    writeFile(m_dest + "07-04-2003_153022.jpg", "older");
    m_choices.mode = ConversionMode::ToDestination;
    m_choices.rename = true;
    m_choices.format = OutputFormat::Avif;
    run();
    EXPECT_EQ(entryNames(m_dest),
              (std::set<std::string>{"07-04-2003_153022.jpg", "07-04-2003_153022.avif"}));
}

// A PNG screenshot made a PNG beside itself would be its own result and a new screenshot each run:
// it is left as it is, and only the bitmap is converted.
TEST_F(OutputFormats, APngScreenshotIsNotMadeAPngBesideItself) {
    m_choices.format = OutputFormat::Png;
    addBitmap("Shot0001.bmp");
    run();  // the run's own PNG of a bitmap stands for a PNG screenshot
    std::filesystem::create_directories(m_system + "Screenshots");
    const std::string png = m_system + "Screenshots/Shot0001.png";
    std::filesystem::rename(m_system + "Shot0001.png", png);
    const std::string before = readFile(png);
    addBitmap("Shot0002.bmp");
    run();
    EXPECT_EQ(readFile(png), before);
    EXPECT_EQ(entryNames(m_system + "Screenshots"), std::set<std::string>{"Shot0001.png"});
    ASSERT_EQ(m_observer.outcomes.size(), 1u);
    EXPECT_EQ(m_observer.outcomes[0].target, m_system + "Shot0002.png");

    // Into the destination it is converted as any other.
    m_choices.mode = ConversionMode::ToDestination;
    run();
    EXPECT_FALSE(exists(png));
    EXPECT_TRUE(test::readPng(m_dest + "Shot0001.png").has_value());
}

// Every result keeps the screenshot's last-write time, to the nanosecond: converted or moved, on
// the same file system or across to another.
TEST_F(OutputFormats, EveryResultKeepsTheScreenshotsTime) {
    std::vector<std::string> destinations{m_dest};
    std::optional<TempDir> shm;
    if (std::filesystem::is_directory("/dev/shm")) {
        shm.emplace("/dev/shm");
        destinations.push_back(shm->path());
    }
    for (const std::string& destination : destinations) {
        for (const ConversionMode mode : {ConversionMode::ToDestination, ConversionMode::Move}) {
            SCOPED_TRACE(destination + (mode == ConversionMode::Move ? " move" : " convert"));
            addBitmap("Shot0001.bmp");
            m_choices.destination = destination;
            m_choices.mode = mode;
            m_choices.format = OutputFormat::Jxl;
            run();
            ASSERT_EQ(m_observer.outcomes.size(), 1u);
            const std::string result = m_observer.outcomes[0].target;
            EXPECT_EQ(namePart(result),
                      mode == ConversionMode::Move ? "Shot0001.bmp" : "Shot0001.jxl");
            const struct timespec time = modified(result);
            EXPECT_EQ(time.tv_sec, test::utcForLocal(test::kJuly2003Local));
            EXPECT_EQ(time.tv_nsec, 250);
            std::filesystem::remove(result);
        }
    }
}

// The capture time inside only when asked: then it reads as the result's timestamp name does.
TEST_F(OutputFormats, TimeInThePictureOnlyWhenAsked) {
    if (std::system("exiftool -ver >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "exiftool is not installed";
    }
    m_choices.format = OutputFormat::Webp;
    m_choices.rename = true;
    for (const bool inside : {false, true}) {
        addBitmap("Shot0001.bmp");
        m_choices.timeInPicture = inside;
        run();
        const std::string result = m_system + "07-04-2003_153022.webp";
        EXPECT_EQ(dateTimeOriginal(result), inside ? "2003:07:04 15:30:22" : "");
        std::filesystem::remove(result);
    }
}

// The encoder helper killed on the first screenshot fails that one alone: it is kept, with no
// result, no hidden file and no journal record left, and the run goes on to the others.
TEST_F(OutputFormats, AnEncoderKilledFailsItsScreenshotAlone) {
    writeFile(m_system + "Shot0001.bmp", test::noiseBitmap(1500, 1500));
    addBitmap("Shot0002.bmp");
    addBitmap("Shot0003.bmp");
    m_choices.mode = ConversionMode::ToDestination;
    m_choices.format = OutputFormat::Jxl;
    std::future<RunSummary> summary =
        std::async(std::launch::async, [&] { return convertScreenshots(m_choices, &m_observer); });
    bool killed = false;
    while (summary.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
        if (const pid_t helper = killed ? 0 : test::encodingHelper(); helper != 0) {
            ASSERT_EQ(kill(helper, SIGKILL), 0);
            killed = true;
        }
    }
    ASSERT_TRUE(killed) << "the helper was never seen at work";
    const RunSummary done = summary.get();
    EXPECT_EQ(done.converted, 2u);
    EXPECT_EQ(done.failed, 1u);
    ASSERT_EQ(m_observer.outcomes.size(), 3u);
    EXPECT_EQ(m_observer.outcomes[0].error, "The JPEG XL encoder failed (killed)");
    EXPECT_EQ(entryNames(m_system), std::set<std::string>{"Shot0001.bmp"});
    EXPECT_EQ(entryNames(m_dest), (std::set<std::string>{"Shot0002.jxl", "Shot0003.jxl"}));
    for (const char* name : {"Shot0002.jxl", "Shot0003.jxl"}) {
        EXPECT_TRUE(test::referenceDecode(m_dest + name)) << name;
    }
}

}  // namespace
}  // namespace pelliwick
