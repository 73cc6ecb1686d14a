// The capture time inside each format's file, as exiftool reads it: EXIF DateTimeOriginal in
// local time with its offset (JPEG, WebP, AVIF, JPEG XL), PNG's tIME in UTC; nothing without one.
#include "picture/capturetime.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include "encoding.h"
#include "picture/exifblock.h"
#include "support/jpegtools.h"
#include "support/picturetools.h"

namespace pelliwick::test {
namespace {

using namespace std::chrono;

// Checks capture times at two levels: the calendar fields derived from a UTC instant and its
// offset, then the tags exiftool reads back from encoded files. Instants here are given in UTC,
// and local time is the instant plus the offset. The file tests encode a bitmap into a temporary
// folder and pass the resulting path to timeTags, whose map is compared with the expected tags.
// The last test compares bytes instead, rebuilding the EXIF segment around cjpeg's output.
constexpr sys_seconds at(year_month_day date, hours h, minutes m, seconds s) {
    return sys_days{date} + h + m + s;
}

// The two results fail separately: 23:00 UTC on the last day of 9999 with +1 h has no local form
// but keeps its UTC one. An offset of a full day voids both, though the instant itself is an
// ordinary date. INT64_MAX seconds lies far beyond the years chrono can hold, so the range has to
// be checked before the calendar conversion.
TEST(CaptureTime, LocalAndUtcCalendarTimes) {
    struct Case {
        const char* name;
        CaptureTime time;
        std::optional<CalendarTime> local;
        std::optional<CalendarTime> utc;
    } const cases[] = {
        {"east of Greenwich",
         {at(2003y / 7 / 4, 13h, 30min, 23s), 2h},
         CalendarTime{2003, 7, 4, 15, 30, 23},
         CalendarTime{2003, 7, 4, 13, 30, 23}},
        {"local is the next day",
         {at(2003y / 7 / 4, 22h, 30min, 0s), 2h},
         CalendarTime{2003, 7, 5, 0, 30, 0},
         CalendarTime{2003, 7, 4, 22, 30, 0}},
        {"local is the year before",
         {at(2003y / 1 / 1, 2h, 0min, 59s), -5h - 30min},
         CalendarTime{2002, 12, 31, 20, 30, 59},
         CalendarTime{2003, 1, 1, 2, 0, 59}},
        {"leap day",
         {at(2004y / 2 / 29, 0h, 0min, 0s), 0s},
         CalendarTime{2004, 2, 29, 0, 0, 0},
         CalendarTime{2004, 2, 29, 0, 0, 0}},
        {"before 1970",
         {at(1969y / 12 / 31, 23h, 59min, 59s), 0s},
         CalendarTime{1969, 12, 31, 23, 59, 59},
         CalendarTime{1969, 12, 31, 23, 59, 59}},
        {"past 9999", {at(10000y / 1 / 1, 0h, 0min, 0s), 0s}, std::nullopt, std::nullopt},
        {"local past 9999, UTC not",
         {at(9999y / 12 / 31, 23h, 0min, 0s), 1h},
         std::nullopt,
         CalendarTime{9999, 12, 31, 23, 0, 0}},
        {"an offset of a day", {at(2003y / 7 / 4, 0h, 0min, 0s), 24h}, std::nullopt, std::nullopt},
        {"far from any calendar",
         {sys_seconds{seconds{INT64_MAX}}, 0s},
         std::nullopt,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(localCalendarTime(c.time), c.local);
        EXPECT_EQ(utcCalendarTime(c.time), c.utc);
    }
}

// What exiftool finds: "Group:Tag" to value, for the tags that carry a capture time.
std::map<std::string, std::string> timeTags(const std::string& path) {
    // The path goes to the shell inside single quotes, so it must not contain one. -G1 puts the
    // group in brackets before each tag, which the parsing below relies on.
    const std::string command =
        "exiftool -G1 -s -DateTimeOriginal -OffsetTimeOriginal "
        "-ModifyDate -OffsetTime '" +
        path + "' 2>&1";
    std::map<std::string, std::string> tags;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return tags;
    }
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        char group[64];
        char tag[64];
        char value[256];
        // Each width is one less than its buffer, leaving room for the terminating zero. A line
        // such as "[ExifIFD] OffsetTime : +02:00" becomes the key "ExifIFD:OffsetTime" with the
        // value "+02:00"; lines without all three parts, such as messages, are passed over.
        if (std::sscanf(line, "[%63[^]]] %63s : %255[^\n]", group, tag, value) == 3) {
            tags[std::string(group) + ":" + tag] = value;
        }
    }
    ::pclose(pipe);
    return tags;
}

TEST(CaptureTime, FoundInEveryFormatWhenAskedAndAbsentOtherwise) {
    const std::map<std::string, std::string> exif = {
        {"IFD0:ModifyDate", "2003:07:04 15:30:23"},
        {"ExifIFD:DateTimeOriginal", "2003:07:04 15:30:23"},
        {"ExifIFD:OffsetTime", "+02:00"},
        {"ExifIFD:OffsetTimeOriginal", "+02:00"},
    };
    // PNG's time chunk has no field for an offset, so 13:30:23 stays in UTC where the EXIF tags
    // show 15:30:23.
    const std::map<std::string, std::string> png = {{"PNG:ModifyDate", "2003:07:04 13:30:23"}};
    const Bytes bmp = twin24(gameFrame(64, 48));
    TempDir dir;
    for (const OutputFormat format : kOutputFormats) {
        SCOPED_TRACE(formatName(format));
        // Fresh options for each format leave the capture time unset for the plain file. The two
        // stems keep both files in place for the pixel comparison at the end.
        EncodeOptions options;
        options.format = format;
        const std::string plain = encodeToFile(dir, bmp, options, "plain");
        EXPECT_TRUE(timeTags(plain).empty());
        options.captureTime = CaptureTime{at(2003y / 7 / 4, 13h, 30min, 23s), 2h};
        const std::string dated = encodeToFile(dir, bmp, options, "dated");
        EXPECT_EQ(timeTags(dated), format == OutputFormat::Png ? png : exif);
        // The time changes nothing else: the picture reads as it did.
        EXPECT_TRUE(referenceDecode(dated)->pixels == referenceDecode(plain)->pixels);
    }
}

// The sign covers hours and minutes together: 02:00:59 on 1 January less 5 h 30 min is 20:30:59 on
// 31 December. A missing tag makes at() throw, which fails the test.
TEST(CaptureTime, OffsetsWestAndInMinutes) {
    TempDir dir;
    EncodeOptions options;
    options.captureTime = CaptureTime{at(2003y / 1 / 1, 2h, 0min, 59s), -5h - 30min};
    const std::map<std::string, std::string> tags =
        timeTags(encodeToFile(dir, tinyBitmap(), options));
    EXPECT_EQ(tags.at("ExifIFD:DateTimeOriginal"), "2002:12:31 20:30:59");
    EXPECT_EQ(tags.at("ExifIFD:OffsetTimeOriginal"), "-05:30");
}

// Year 10000 does not fit the four-digit year, yet encoding must still succeed and give a readable
// picture.
TEST(CaptureTime, TimeThatCannotBeWrittenIsLeftOut) {
    TempDir dir;
    for (const OutputFormat format : kOutputFormats) {
        SCOPED_TRACE(formatName(format));
        EncodeOptions options;
        options.format = format;
        options.captureTime = CaptureTime{at(10000y / 1 / 1, 0h, 0min, 0s), 0s};
        const std::string path = encodeToFile(dir, tinyBitmap(), options);
        EXPECT_TRUE(timeTags(path).empty());
        EXPECT_TRUE(referenceDecode(path));
    }
}

// libjpeg writes SOI and the JFIF APP0 segment first, 20 bytes; the EXIF segment follows them and
// everything else stays cjpeg's.
TEST(CaptureTime, JpegIsCjpegsFileWithOneExifSegmentAfterJfif) {
    const Bytes bmp = twin24(gameFrame(64, 48));
    TempDir dir;
    EncodeOptions options;
    options.captureTime = CaptureTime{at(2003y / 7 / 4, 13h, 30min, 23s), 2h};
    const Bytes ours = encodeBitmap(dir, bmp, options);
    const Bytes reference = cjpegReference(dir, bmp);
    const std::vector<std::uint8_t> tiff = exifBlock(*options.captureTime);
    // A JPEG segment's length counts its own two bytes and the six of the Exif signature, but not
    // the marker. It is stored high byte first: a 100-byte block gives 108, written as 00 6C.
    const std::size_t length = 2 + 6 + tiff.size();
    Bytes app1 = "\xFF\xE1";
    app1 += static_cast<char>(length >> 8);
    app1 += static_cast<char>(length & 0xFF);
    // The explicit 6 keeps the two zero bytes, at which a plain C string would end.
    app1 += Bytes("Exif\0\0", 6) + Bytes(tiff.begin(), tiff.end());
    EXPECT_EQ(reference.compare(2, 2, "\xFF\xE0"), 0);
    EXPECT_TRUE(ours == reference.substr(0, 20) + app1 + reference.substr(20));
}

}  // namespace
}  // namespace pelliwick::test
