// PictureConverter::convertFile: its failures (kind, message, what is left at the output file), the
// order of its file steps, and the edge cases of reading a bitmap that the oracle table does not
// reach.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <jerror.h>
#include <png.h>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "base/exceptions.h"
#include "picture/pictureconverter.h"
#include "support/bitmapbuilder.h"
#include "support/files.h"
#include "support/jpegtools.h"
#include "support/tempdir.h"

namespace pelliwick::test {
namespace {

// Writes small bitmaps and PNGs into a temporary folder, runs PictureConverter on them and checks
// the error raised, the files left on disk and the JPEG produced. The builders make a valid source
// which a test then cuts short or alters, so that one known thing is wrong with it. The convert
// helpers turn a thrown exception into an Outcome of kind and message, with an empty kind for
// success, so tests compare plain strings. Failures that share one pattern are rows of a table run
// by a single parameterised test; those needing special files, limits or repeated calls have tests
// of their own. Successful pictures are compared with reference JPEG bytes or decoded and checked
// by size and colour.
std::string kindOf(const std::exception& error) {
    // The first cast that matches names the error. If one of these types derived from another, the
    // derived type would have to be tried first or it would be reported under its base's name.
    if (dynamic_cast<const EJPEG*>(&error))
        return "EJPEG";
    if (dynamic_cast<const EInvalidGraphic*>(&error))
        return "EInvalidGraphic";
    if (dynamic_cast<const EFCreateError*>(&error))
        return "EFCreateError";
    if (dynamic_cast<const EFOpenError*>(&error))
        return "EFOpenError";
    if (dynamic_cast<const EReadError*>(&error))
        return "EReadError";
    if (dynamic_cast<const EWriteError*>(&error))
        return "EWriteError";
    if (dynamic_cast<const EOutOfMemory*>(&error))
        return "EOutOfMemory";
    return "other";
}

// Holds an exception's type and text as values, which lets a test go on after a failure and look
// at the files it left.
struct Outcome {
    std::string kind;  // empty on success
    std::string message;
};

// Takes the converter from the caller, so one instance can be used for several conversions in a
// row. Only exceptions derived from std::exception are turned into an Outcome; anything else
// passes through to the caller.
Outcome convert(PictureConverter& converter, const std::string& bmp, const std::string& jpeg) {
    try {
        converter.convertFile(bmp, jpeg);
        return {};
    } catch (const std::exception& error) {
        return {kindOf(error), error.what()};
    }
}

// Builds a new converter for each call, so no state can carry over from an earlier conversion.
Outcome convert(const std::string& bmp, const std::string& jpeg) {
    PictureConverter converter;
    return convert(converter, bmp, jpeg);
}

BmpLayout smallLayout(std::uint16_t bitCount = 24) {
    BmpLayout bmpLayout;
    bmpLayout.width = 5;
    bmpLayout.height = 3;
    bmpLayout.bitCount = bitCount;
    // Depths up to 8 bits need a colour table, and the full one has 2^bitCount entries: 256 for 8
    // bits.
    if (bitCount <= 8) {
        bmpLayout.palette = makeIndexed(1, 1, 1u << bitCount, 3).palette;
    }
    // Rows are rounded up to whole 32-bit words. At 24 bits a row is (120 + 31) / 32 = 4 words, or
    // 16 bytes, giving 48 bytes for three rows; at 8 bits it is 2 words, or 8 bytes, giving 24.
    bmpLayout.pixelData = Bytes(static_cast<std::size_t>((5 * bitCount + 31) / 32 * 4 * 3), '\x40');
    return bmpLayout;
}

Bytes small24() {
    return buildBmp(smallLayout());
}

// The change is applied after the pixel data was sized for 5 × 3 at 24 bits, and the data is not
// resized to match. A case that sets the width to 65501 therefore still carries 48 bytes of
// pixels, unless the change replaces them too.
Bytes withLayout(const std::function<void(BmpLayout&)>& change) {
    BmpLayout bmpLayout = smallLayout();
    change(bmpLayout);
    return buildBmp(bmpLayout);
}

// The number comes from libjpeg's own header, so the expected text follows the library the test is
// built with.
const std::string kTooBig = "JPEG error #" + std::to_string(JERR_IMAGE_TOO_BIG);

// Every failure after the output file was made leaves no file behind and the source as it was.
struct FailureCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // characters that GoogleTest accepts there.
    const char* name;
    // Relative to the temporary folder. Its extension matters as much as the bytes: the same valid
    // bitmap is expected to fail in different ways as shot.gif, a.png and shot0001.
    std::string bmpName;
    Bytes source;  // written at bmpName unless `noSource`
    std::string kind;
    std::string message;  // "{in}" and "{out}" stand for the full paths
    bool noSource = false;
    // Given only by the row that needs an output path in a folder that does not exist.
    std::string jpegName = "out.jpg";
};

// A PNG chunk with its checksum, so that only what the test means to break is broken.
Bytes pngChunk(const char* type, const Bytes& data) {
    // The checksum covers the chunk's type and data but not its length, so these two are joined
    // first and the length is put in front at the end.
    const Bytes body = type + data;
    std::uint32_t crc = 0xFFFFFFFF;
    for (const char byte : body) {
        crc ^= static_cast<unsigned char>(byte);
        for (int bit = 0; bit < 8; ++bit) {
            // One step of the bitwise CRC-32 with the low bit first. 0 - (crc & 1) is all ones
            // when the low bit is set and zero otherwise, so the polynomial is applied only when a
            // one is shifted out.
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
        }
    }
    crc ^= 0xFFFFFFFF;
    const auto bigEndian = [](std::uint32_t v) {
        return Bytes{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 8), static_cast<char>(v)};
    };
    // The length counts the data alone, without the type or checksum: 13 for the header chunk made
    // below, 0 for the end chunk.
    return bigEndian(static_cast<std::uint32_t>(data.size())) + body + bigEndian(crc);
}

// A well-formed PNG whose header claims the size but whose data holds next to nothing.
Bytes pngClaiming(std::uint32_t width, std::uint32_t height) {
    Bytes header;
    for (const std::uint32_t v : {width, height}) {
        // PNG numbers are stored high byte first, width before height: 65501 becomes 00 00 FF DD.
        header += {static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                   static_cast<char>(v >> 8), static_cast<char>(v)};
    }
    // The count is given because the literal contains zero bytes; without it the string would end
    // after two bytes and the header would hold 10 bytes instead of 8 + 5 = 13.
    header += Bytes("\x08\x02\0\0\0", 5);  // 8-bit RGB, not interlaced
    return Bytes("\x89PNG\r\n\x1A\n", 8) + pngChunk("IHDR", header) +
           pngChunk("IDAT", Bytes("\x78\x9C\x03\0\0\0\0\x01", 8)) + pngChunk("IEND", "");
}

std::vector<FailureCase> failureCases() {
    const Bytes ok = small24();
    Bytes noSignature = ok;
    // Changes only the second signature byte, leaving the rest of the file valid.
    noSignature[1] = 'A';
    // Keeps the 14-byte file header, the 40-byte info header and ten 4-byte colours, 94 bytes in
    // all, so the file ends inside the colour table.
    Bytes shortTable = buildBmp(smallLayout(8)).substr(0, 14 + 40 + 4 * 10);
    // Leaves two of the three 4-byte masks after the headers, so reading must fail at the third.
    Bytes shortMasks = withLayout([](BmpLayout& s) {
                           s.bitCount = 32;
                           s.compression = 3;
                           s.masks = {0xFF0000, 0xFF00, 0xFF};
                       }).substr(0, 14 + 40 + 8);
    // The OS/2 header has 16-bit sizes, so 65535 is the widest picture it can state. That is still
    // over libjpeg's limit of 65500. The same layout, cut inside its header, also serves the
    // Os2HeaderCut row.
    BmpLayout os2 = smallLayout();
    os2.infoSize = Header::Os2;
    os2.width = 65535;
    const std::string invalid = "Bitmap image is not valid";
    // The shortened files end at chosen places: 13 bytes is one short of the file header, 16
    // leaves two of the four bytes of the info size, and 44 ends inside the 40-byte info header.
    // All of them must give the same read error. The sizes of 65501 are the first past libjpeg's
    // limit, tried as a width and as a top-down height.
    return {
        {"UnknownExtension", "shot.gif", ok, "EInvalidGraphic",
         "Unknown picture file extension (.gif)"},
        {"ExtensionKeepsItsCase", "shot.GiF", ok, "EInvalidGraphic",
         "Unknown picture file extension (.GiF)"},
        {"BitmapNamedPng", "a.png", ok, "EInvalidGraphic", "PNG image is not valid"},
        {"PngWiderThanAJpeg", "a.png", pngClaiming(65501, 1), "EInvalidGraphic",
         "PNG image is too large (65501 × 1)"},
        // Decoded, it would need 17 GB: refused by its size before anything is allocated.
        {"PngTooLargeToHold", "a.png", pngClaiming(20000, 20000), "EInvalidGraphic",
         "PNG image is too large (20000 × 20000)"},
        // Its rows would take 192 MB; its data could never fill them, so nothing is allocated.
        {"PngClaimsMoreThanItsDataHolds", "a.png", pngClaiming(8000, 8000), "EInvalidGraphic",
         "PNG image is not valid"},
        {"NoExtension", "shot0001", ok, "EInvalidGraphic", "Unknown picture file extension (.)"},
        {"DotInFolderOnly", "dir.bmp/shot", ok, "EInvalidGraphic",
         "Unknown picture file extension (.)"},
        {"MissingSource", "missing.bmp", "", "EFOpenError", "Cannot open file {in}", true},
        {"ShorterThanFileHeader", "a.bmp", ok.substr(0, 13), "EReadError", "Stream read error"},
        {"InfoSizeCut", "a.bmp", ok.substr(0, 16), "EReadError", "Stream read error"},
        {"InfoHeaderCut", "a.bmp", ok.substr(0, 14 + 30), "EReadError", "Stream read error"},
        {"Os2HeaderCut", "a.bmp", buildBmp(os2).substr(0, 14 + 10), "EReadError",
         "Stream read error"},
        {"LongHeaderCut", "a.bmp",
         withLayout([](BmpLayout& s) { s.infoSize = Header::Win124; }).substr(0, 14 + 100),
         "EReadError", "Stream read error"},
        {"ColourTableCut", "a.bmp", shortTable, "EReadError", "Stream read error"},
        {"MasksCut", "a.bmp", shortMasks, "EReadError", "Stream read error"},
        {"NoSignature", "a.bmp", noSignature, "EInvalidGraphic", invalid},
        {"TwoPlanes", "a.bmp", withLayout([](BmpLayout& s) { s.planes = 2; }), "EInvalidGraphic",
         invalid},
        {"Os2ZeroPlanes", "a.bmp",
         [] {
             // Zero planes is tried with the OS/2 header, while the row above tries two planes
             // with the longer one, so both header forms and both sides of the only valid count,
             // 1, are covered.
             BmpLayout s = smallLayout();
             s.infoSize = Header::Os2;
             s.planes = 0;
             return buildBmp(s);
         }(),
         "EInvalidGraphic", invalid},
        {"InfoSize20", "a.bmp", ok.substr(0, 14) + Bytes("\x14\0\0\0", 4) + ok.substr(18),
         "EInvalidGraphic", invalid},
        {"TwoBitsPerPixel", "a.bmp", withLayout([](BmpLayout& s) { s.bitCount = 2; }),
         "EInvalidGraphic", invalid},
        {"EmbeddedJpegCompression", "a.bmp", withLayout([](BmpLayout& s) { s.compression = 4; }),
         "EInvalidGraphic", invalid},
        {"Rle8WithFourBits", "a.bmp", withLayout([](BmpLayout& s) {
             // Compression 1 belongs with 8 bits a pixel and 2 with 4 bits, so this pair
             // contradicts itself although each value is valid alone.
             s.bitCount = 4;
             s.compression = 1;
         }),
         "EInvalidGraphic", invalid},
        {"BitFieldsWith24Bits", "a.bmp", withLayout([](BmpLayout& s) { s.compression = 3; }),
         "EInvalidGraphic", invalid},
        {"ColourTableOver256", "a.bmp", withLayout([](BmpLayout& s) { s.colorsUsed = 257; }),
         "EInvalidGraphic", invalid},
        {"NegativeWidth", "a.bmp", withLayout([](BmpLayout& s) { s.width = -5; }),
         "EInvalidGraphic", invalid},
        {"Width65501", "a.bmp", withLayout([](BmpLayout& s) { s.width = 65501; }), "EJPEG",
         kTooBig},
        {"TopDownHeight65501", "a.bmp", withLayout([](BmpLayout& s) { s.height = -65501; }),
         "EJPEG", kTooBig},
        {"MostNegativeHeight", "a.bmp", withLayout([](BmpLayout& s) { s.height = INT32_MIN; }),
         "EJPEG", kTooBig},
        {"Os2Width65535", "a.bmp", buildBmp(os2), "EJPEG", kTooBig},
        {"OutputFolderMissing", "a.bmp", ok, "EFCreateError", "Cannot create file {out}", false,
         "missing/out.jpg"},
    };
}

class FailureTable : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailureTable, RaisesItsErrorAndLeavesNoOutput) {
    const FailureCase& c = GetParam();
    TempDir dir;
    const std::string in = dir / c.bmpName;
    const std::string out = dir / c.jpegName;
    // Made for every row, though only DotInFolderOnly writes into it. It must exist before the
    // source is written there.
    mkdir((dir / "dir.bmp").c_str(), 0755);
    if (!c.noSource) {
        writeFile(in, c.source);
    }
    std::string message = c.message;
    // Full paths are known only once the temporary folder exists, so the table holds marks that
    // are filled in here. Only the first occurrence of each is replaced, which is enough since no
    // message repeats one.
    for (auto [key, value] : {std::pair{"{in}", in}, std::pair{"{out}", out}}) {
        if (auto at = message.find(key); at != std::string::npos) {
            message.replace(at, std::string(key).size(), value);
        }
    }
    const Outcome outcome = convert(in, out);
    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(outcome.message, message);
    EXPECT_FALSE(exists(out)) << "a failed conversion leaves its output file behind";
    if (!c.noSource) {
        // Compared inside EXPECT_TRUE so that a mismatch does not print binary file contents.
        EXPECT_TRUE(readFile(in) == c.source) << "the source changed";
    }
}

// The names from the table replace numeric suffixes, so a failing row can be picked by name in a
// test filter.
INSTANTIATE_TEST_SUITE_P(Convert, FailureTable, ::testing::ValuesIn(failureCases()),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(ConvertFailure, OutputPathIsAFolderOrASourceFolder) {
    TempDir dir;
    const std::string in = dir / "a.bmp";
    writeFile(in, small24());
    ASSERT_EQ(mkdir((dir / "out.jpg").c_str(), 0755), 0);
    Outcome outcome = convert(in, dir / "out.jpg");
    EXPECT_EQ(outcome.kind, "EFCreateError");
    // The / binds tighter than the +, so the path is joined first and then added to the text.
    EXPECT_EQ(outcome.message, "Cannot create file " + dir / "out.jpg");
    // The refused output must still be a folder afterwards, neither removed nor replaced by a
    // file.
    struct stat st {};
    EXPECT_TRUE(stat((dir / "out.jpg").c_str(), &st) == 0 && S_ISDIR(st.st_mode));

    ASSERT_EQ(mkdir((dir / "folder.bmp").c_str(), 0755), 0);
    // A read-only open() of a folder succeeds under POSIX, so a folder has to be refused as a
    // source in its own right.
    outcome = convert(dir / "folder.bmp", dir / "x.jpg");
    EXPECT_EQ(outcome.kind, "EFOpenError");
    EXPECT_EQ(outcome.message, "Cannot open file " + dir / "folder.bmp");
    EXPECT_FALSE(exists(dir / "x.jpg"));
}

// Deleting the output first must not destroy the source when both name one file, however spelt.
TEST(ConvertFailure, OutputNamingTheSourceKeepsTheSource) {
    TempDir dir;
    const std::string in = dir / "shot.bmp";
    writeFile(in, small24());
    // The second spelling names the same file only when case is ignored, so comparing the two path
    // strings would not catch it. The error must still quote the output path as the caller spelt
    // it.
    for (const std::string& out : {in, dir / "SHOT.BMP"}) {
        const Outcome outcome = convert(in, out);
        EXPECT_EQ(outcome.kind, "EFCreateError");
        EXPECT_EQ(outcome.message, "Cannot create file " + out);
        EXPECT_TRUE(readFile(in) == small24());
    }
}

// The output is replaced only where a file of its own kind stands: never through a link (planted
// or dangling), never a device or pipe.
TEST(Convert, LinksAndDevicesAtTheOutputAreRefusedAsTheyStand) {
    TempDir dir;
    writeFile(dir / "a.bmp", small24());
    writeFile(dir / "precious.jpg", "keep me");
    ASSERT_EQ(symlink((dir / "precious.jpg").c_str(), (dir / "live.jpg").c_str()), 0);
    ASSERT_EQ(symlink((dir / "target.jpg").c_str(), (dir / "dangling.jpg").c_str()), 0);
    // Opening a pipe for writing normally waits until someone reads it, so a converter that opened
    // this one could hang the test instead of failing it.
    ASSERT_EQ(mkfifo((dir / "pipe.jpg").c_str(), 0600), 0);
    for (const char* name : {"live.jpg", "dangling.jpg", "pipe.jpg"}) {
        SCOPED_TRACE(name);
        struct stat before {};
        // lstat describes the link itself where stat would follow it. It also works for the
        // dangling link, on which stat would fail.
        ASSERT_EQ(lstat((dir / name).c_str(), &before), 0);
        const Outcome outcome = convert(dir / "a.bmp", dir / name);
        EXPECT_EQ(outcome.kind, "EFCreateError");
        // rfind with position 0 tests for a prefix, leaving room for a reason after the path, such
        // as the one checked in full at the end of this test.
        EXPECT_EQ(outcome.message.rfind("Cannot create file " + dir / name, 0), 0u)
            << outcome.message;
        struct stat after {};
        ASSERT_EQ(lstat((dir / name).c_str(), &after), 0);
        // An unchanged inode number shows that the link or pipe was not swapped for a new file.
        EXPECT_EQ(after.st_ino, before.st_ino);
    }
    // Following the live link would have overwritten this file, and following the dangling one
    // would have created target.jpg.
    EXPECT_EQ(readFile(dir / "precious.jpg"), "keep me");
    EXPECT_FALSE(exists(dir / "target.jpg"));
    EXPECT_EQ(convert(dir / "a.bmp", dir / "live.jpg").message,
              "Cannot create file " + dir / "live.jpg" + ": a symbolic link stands there");
}

// A failed conversion leaves a file already at the output exactly as it was; a good one replaces
// it whole, leaving no temporary file beside it.
TEST(Convert, ReplacesAnOlderFileOnlyWithAWholeJpeg) {
    TempDir dir;
    // These 14 characters are just as long as a bitmap's file header, so nothing is left for the
    // info header.
    writeFile(dir / "bad.bmp", "BM but no more");
    writeFile(dir / "out.jpg", "an older file");
    EXPECT_NE(convert(dir / "bad.bmp", dir / "out.jpg").kind, "");
    EXPECT_EQ(readFile(dir / "out.jpg"), "an older file");
    EXPECT_NE(convert(dir / "missing.bmp", dir / "out.jpg").kind, "");
    EXPECT_EQ(readFile(dir / "out.jpg"), "an older file");

    writeFile(dir / "a.bmp", small24());
    EXPECT_EQ(convert(dir / "a.bmp", dir / "out.jpg").kind, "");
    EXPECT_EQ(readFile(dir / "out.jpg").substr(0, 2), "\xFF\xD8");
    std::size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        (void)entry;
        ++entries;
    }
    // The three are bad.bmp, a.bmp and out.jpg; missing.bmp was never written. The count covers
    // the failed attempts as well as the good one.
    EXPECT_EQ(entries, 3u) << "a temporary file was left behind";
}

// Disk full at the final write, made with a file size limit in a child process.
TEST(ConvertFailure, ShortFinalWriteIsAWriteErrorAndRemovesThePartialFile) {
    TempDir dir;
    const std::string in = dir / "a.bmp";
    const std::string out = dir / "out.jpg";
    // Written before the fork, since its 64 × 64 × 3 = 12288 bytes of pixels would not fit under
    // the child's limit.
    writeFile(in, buildBmp([] {
                  BmpLayout bmpLayout;
                  const Picture picture = makePicture(64, 64, 1);
                  bmpLayout.width = 64;
                  bmpLayout.height = 64;
                  bmpLayout.pixelData = pack24(picture, false);
                  return bmpLayout;
              }()));
    // The limit holds for the whole process, and lowering the hard limit cannot normally be
    // undone, so it is set in a child to spare the tests that follow.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal ends the process when a write passes the limit. Ignored, it lets
        // the write fail with an error the converter can report.
        std::signal(SIGXFSZ, SIG_IGN);
        // 100 bytes is less than the tables of this JPEG need, so the output cannot be written
        // whole.
        const rlimit limit{100, 100};
        setrlimit(RLIMIT_FSIZE, &limit);
        const Outcome outcome = convert(in, out);
        const bool good = outcome.kind == "EWriteError" && outcome.message == "Stream write error";
        // _exit runs no destructors and flushes no streams. A normal return would let the child's
        // copy of the TempDir clean up the folder the parent still has to inspect, and would carry
        // on with the test run in the child.
        _exit(good ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // WIFEXITED is checked first because the exit status means nothing if a signal ended the
    // child.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(exists(out));
}

// The JPEG takes the older file's place with its permission bits.
TEST(Convert, ReplacesAFileAlreadyThere) {
    TempDir dir;
    writeFile(dir / "a.bmp", small24());
    writeFile(dir / "out.jpg", "an older file");
    // 0604 differs from what a new file usually gets, such as 0644 under a umask of 022, so the
    // final check can tell kept bits from default ones. chmod is not affected by the umask.
    ASSERT_EQ(chmod((dir / "out.jpg").c_str(), 0604), 0);
    EXPECT_EQ(convert(dir / "a.bmp", dir / "out.jpg").kind, "");
    const Bytes jpeg = readFile(dir / "out.jpg");
    // Stops the test before size() - 2 could wrap around on a shorter file, and keeps the start
    // and end markers from overlapping.
    ASSERT_GE(jpeg.size(), 4u);
    EXPECT_EQ(jpeg.substr(0, 2), "\xFF\xD8");
    EXPECT_EQ(jpeg.substr(jpeg.size() - 2), "\xFF\xD9");
    EXPECT_EQ(fileMode(dir / "out.jpg"), 0604u);
}

// Sources that give no picture succeed with an empty output file.
TEST(Convert, SourcesWithoutAPictureGiveAnEmptyFile) {
    TempDir dir;
    const std::vector<std::pair<std::string, Bytes>> sources = {
        {"empty.bmp", ""},
        {"zero-width.bmp", withLayout([](BmpLayout& s) { s.width = 0; })},
        {"zero-height.bmp", withLayout([](BmpLayout& s) { s.height = 0; })},
        {"photo.jpg", "not looked at"},
        {"photo.JPEG", "not looked at"},
        {"icon.ico", ""},
        {"drawing.wmf", "x"},
        {"drawing.emf", "x"},
    };
    for (const auto& [name, bytes] : sources) {
        SCOPED_TRACE(name);
        writeFile(dir / name, bytes);
        // The source's whole name is kept in the output's, so photo.jpg and photo.JPEG each get a
        // file of their own.
        const std::string out = dir / (name + ".out.jpg");
        const Outcome outcome = convert(dir / name, out);
        EXPECT_EQ(outcome.kind, "") << outcome.message;
        ASSERT_TRUE(exists(out));
        EXPECT_EQ(readFile(out).size(), 0u);
    }
    // The contents of a .jpg source do not matter, but the file must still exist and open.
    EXPECT_EQ(convert(dir / "missing.jpg", dir / "m.jpg").kind, "EFOpenError");
}

// One colour in a one-bit palette: a few hundred bytes for 2000 × 2000 pixels, far more than a
// full-colour row could pack into, and still a picture, not a trick to make us allocate.
Bytes flatPalettePng(std::uint32_t width, std::uint32_t height) {
    Bytes png;
    png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(writer);
    // libpng hands each piece of output to this function, which finds the string through the
    // pointer registered with it. The lambda captures nothing, as it must to convert to a plain
    // function pointer.
    png_set_write_fn(
        writer, &png,
        [](png_structp p, png_bytep data, std::size_t size) {
            static_cast<Bytes*>(png_get_io_ptr(p))->append(reinterpret_cast<char*>(data), size);
        },
        nullptr);
    png_set_IHDR(writer, info, width, height, 1, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colour{40, 80, 192};
    png_set_PLTE(writer, info, &colour, 1);
    png_write_info(writer, info);
    // Eight pixels share a byte, rounded up: 2000 pixels take 250 bytes. All bits are zero because
    // the palette has only entry 0.
    std::vector<png_byte> row((width + 7) / 8, 0);
    for (std::uint32_t y = 0; y < height; ++y) {
        png_write_row(writer, row.data());
    }
    png_write_end(writer, nullptr);
    png_destroy_write_struct(&writer, &info);
    return png;
}

TEST(Convert, AFlatPaletteScreenshotIsTakenForThePictureItIs) {
    TempDir dir;
    const Bytes png = flatPalettePng(2000, 2000);
    // Deflate expands data by at most about 1032 to 1, so 12,000,000 bytes of full-colour rows
    // need at least 11627 bytes of file. This picture has to be smaller than that, or a size check
    // that wrongly counted three bytes a pixel would let it pass. Its real rows, 251 bytes each
    // with the filter byte, need only about 487.
    ASSERT_LT(png.size(), 2000u * 2000 * 3 / 1032) << "no longer flat enough to show the fault";
    writeFile(dir / "Shot0001.png", png);
    const Outcome outcome = convert(dir / "Shot0001.png", dir / "Shot0001.jpg");
    EXPECT_EQ(outcome.kind, "") << outcome.message;
    const std::optional<Picture> decoded = djpeg(dir / "Shot0001.jpg");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 2000u);
    EXPECT_EQ(decoded->height, 2000u);
}

TEST(Convert, NamesAreLookedUpIgnoringCase) {
    TempDir dir;
    writeFile(dir / "shot0001.bmp", small24());
    EXPECT_EQ(convert(dir / "SHOT0001.BMP", dir / "SHOT0001.jpg").kind, "");
    EXPECT_GT(readFile(dir / "SHOT0001.jpg").size(), 0u);
}

TEST(Convert, PictureComesOutUprightWithItsColours) {
    // Top half stored as blue 0, green 0, red 255; bottom half pure blue.
    Picture picture{640, 480, {}};
    for (std::uint32_t y = 0; y < 480; ++y) {
        for (std::uint32_t x = 0; x < 640; ++x) {
            picture.pixels.push_back(y < 240 ? Rgb{255, 0, 0} : Rgb{0, 0, 255});
        }
    }
    TempDir dir;
    // The sign of the height and the row order given to pack24 must change together; both layouts
    // describe the same picture.
    for (bool topDown : {false, true}) {
        BmpLayout bmpLayout;
        bmpLayout.width = 640;
        bmpLayout.height = topDown ? -480 : 480;
        bmpLayout.pixelData = pack24(picture, topDown);
        writeFile(dir / "a.bmp", buildBmp(bmpLayout));
        ASSERT_EQ(convert(dir / "a.bmp", dir / "a.jpg").kind, "");
        const Picture decoded = djpegDecode(dir, readFile(dir / "a.jpg"));
        ASSERT_EQ(decoded.width, 640u);
        ASSERT_EQ(decoded.height, 480u);
        // Rows 10 and 470 lie far from the colour change at row 240, where JPEG blurs the two
        // halves. The limits of 240 and 15 leave room for its rounding.
        const Rgb top = decoded.at(10, 10);
        const Rgb bottom = decoded.at(10, 470);
        EXPECT_GT(top.r, 240);
        EXPECT_LT(top.b, 15);
        EXPECT_GT(bottom.b, 240);
        EXPECT_LT(bottom.r, 15);
    }
}

// A bitmap is never bigger than its file: rows that the file lacks, or that the image-size field
// leaves out, are left out, with a row held only in part; bottom-up, the rows held are the bottom
// ones. One that holds no row holds no picture.
TEST(Convert, RowsTheFileLacksAreLeftOut) {
    TempDir dir;
    const Picture picture = makePicture(9, 6, 4);
    const Indexed indexed = makeIndexed(9, 6, 256, 4);
    const std::size_t row24 = 28;  // 9 × 3 padded
    const std::size_t row8 = 12;

    struct Case {
        const char* name;
        BmpLayout bmpLayout;
        std::uint32_t keptRows;
        bool indexedColours;
    };
    std::vector<Case> cases;
    BmpLayout cut;
    cut.width = 9;
    cut.height = 6;
    // Four rows of 28 bytes plus 5 make 117 bytes; the started fifth row must be dropped.
    cut.pixelData = pack24(picture, false).substr(0, row24 * 4 + 5);  // a partial fifth row
    cases.push_back({"file ends", cut, 4, false});
    BmpLayout limited = cut;
    limited.pixelData = pack24(picture, false);
    // The file holds all 168 bytes here, but the field allows 56, so two rows count.
    limited.imageSize = static_cast<std::uint32_t>(row24 * 2);
    cases.push_back({"image-size field", limited, 2, false});
    BmpLayout palette;
    palette.width = 9;
    palette.height = 6;
    palette.bitCount = 8;
    palette.palette = indexed.palette;
    palette.pixelData = packIndexed(indexed, 8, false).substr(0, row8 * 3);
    cases.push_back({"indexed", palette, 3, true});
    BmpLayout none = cut;
    // 27 bytes hold all nine pixels of a row and lack only the padding byte, yet the row still
    // counts as missing.
    none.pixelData = pack24(picture, false).substr(0, row24 - 1);
    cases.push_back({"not one whole row", none, 0, false});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture whole = c.indexedColours ? indexed.picture() : picture;
        Picture expected;
        expected.width = 9;
        expected.height = c.keptRows;
        // Pixels are kept top row first, so the bottom rows are at the end. With four rows kept,
        // the last 36 of 54 pixels are taken; with none, the range is empty.
        expected.pixels.assign(whole.pixels.end() - 9 * c.keptRows, whole.pixels.end());
        writeFile(dir / "a.bmp", buildBmp(c.bmpLayout));
        ASSERT_EQ(convert(dir / "a.bmp", dir / "a.jpg").kind, "");
        if (c.keptRows == 0) {
            EXPECT_EQ(readFile(dir / "a.jpg"), "");
        } else {
            EXPECT_TRUE(readFile(dir / "a.jpg") == cjpegReference(dir, twin24(expected)));
        }
    }
}

// Run-length streams that skip pixels (delta), run past a row's end, or stop early: skipped and
// missing pixels take the first table colour, runs are clipped at the row's end.
TEST(Convert, RunLengthSkipsClipsAndStopsEarly) {
    TempDir dir;
    // The first colour is not black, so a pixel filled from the table can be told from one merely
    // left at zero.
    const std::vector<Rgb> palette = {{10, 20, 30}, {200, 0, 0}, {0, 200, 0}, {0, 0, 200}};
    struct Case {
        const char* name;
        std::uint32_t compression;
        // Built with an explicit length, as the streams are full of zero bytes that would
        // otherwise end the string.
        Bytes stream;
        std::vector<std::string> rows;  // expected indices, top row first, one digit a pixel
    };
    // Streams run from the bottom row up. In the first, two pixels of colour 1 leave the position
    // at x 2; the delta of 1, 1 moves it to x 3 one row higher, where one pixel of 2 is set. After
    // the end of line, the delta of 2, 1 leads from the third row to x 2 of the top row for the 3.
    // In the third stream an absolute run promises four pixels but holds two, and neither is
    // drawn.
    const std::vector<Case> cases = {
        {"delta skips within and across rows",
         1,
         Bytes("\x02\x01\x00\x02\x01\x01\x01\x02\x00\x00"
               "\x00\x02\x02\x01\x01\x03\x00\x01",
               18),
         {"0030", "0000", "0002", "1100"}},
        {"run clipped at the row's end",
         1,
         Bytes("\x09\x02\x00\x00\x01\x01\x00\x01", 8),
         {"0000", "0000", "1000", "2222"}},
        {"stream ends in an absolute run",
         1,
         Bytes("\x02\x03\x00\x00\x00\x04\x01\x02", 8),
         {"0000", "0000", "0000", "3300"}},
        {"four-bit runs alternate nibbles",
         2,
         Bytes("\x03\x12\x00\x00\x00\x03\x31\x20\x00\x01", 10),
         {"0000", "0000", "3120", "1210"}},
    };
    // In the four-bit case the run of three from byte 12 gives 1, 2, 1. The absolute run of three
    // then reads 3, 1, 2 from two bytes and ignores the last half byte.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpLayout bmpLayout;
        bmpLayout.width = 4;
        bmpLayout.height = 4;
        bmpLayout.bitCount = c.compression == 1 ? 8 : 4;
        bmpLayout.compression = c.compression;
        // States the shortened table of four colours, so that the pixel data is looked for right
        // after them and not after a full table of 256 or 16.
        bmpLayout.colorsUsed = static_cast<std::uint32_t>(palette.size());
        bmpLayout.palette = palette;
        bmpLayout.pixelData = c.stream;
        Picture expected{4, 4, {}};
        for (const std::string& row : c.rows) {
            for (char digit : row) {
                expected.pixels.push_back(palette[static_cast<std::size_t>(digit - '0')]);
            }
        }
        writeFile(dir / "a.bmp", buildBmp(bmpLayout));
        ASSERT_EQ(convert(dir / "a.bmp", dir / "a.jpg").kind, "");
        EXPECT_TRUE(readFile(dir / "a.jpg") == cjpegReference(dir, twin24(expected)));
    }
}

// One component, many conversions, failures between them: each result as from a fresh one.
TEST(Convert, ConversionsInARowMatchFreshComponents) {
    TempDir dir;
    BmpLayout first;
    // The two good sources differ in width, height, depth and compression, so rows, colours or
    // sizes left from one would show in the other's result.
    first.width = 31;
    first.height = 17;
    first.pixelData = pack24(makePicture(31, 17, 1), false);
    const Indexed indexed = makeIndexed(64, 9, 256, 2);
    BmpLayout second;
    second.width = 64;
    second.height = 9;
    second.bitCount = 8;
    second.compression = 1;
    second.palette = indexed.palette;
    second.pixelData = encodeRle8(indexed);
    writeFile(dir / "first.bmp", buildBmp(first));
    writeFile(dir / "second.bmp", buildBmp(second));
    writeFile(dir / "huge.bmp", withLayout([](BmpLayout& s) { s.width = 70000; }));
    writeFile(dir / "broken.bmp", "BM and nothing else");

    ASSERT_EQ(convert(dir / "first.bmp", dir / "fresh1.jpg").kind, "");
    ASSERT_EQ(convert(dir / "second.bmp", dir / "fresh2.jpg").kind, "");

    PictureConverter reused;
    // Each good conversion follows a failed one, except the very first. The second round makes
    // first.bmp follow the read error, and also writes over the r1.jpg and r2.jpg already there.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(convert(reused, dir / "first.bmp", dir / "r1.jpg").kind, "");
        EXPECT_EQ(convert(reused, dir / "huge.bmp", dir / "x.jpg").kind, "EJPEG");
        EXPECT_EQ(convert(reused, dir / "second.bmp", dir / "r2.jpg").kind, "");
        EXPECT_EQ(convert(reused, dir / "broken.bmp", dir / "x.jpg").kind, "EReadError");
        EXPECT_TRUE(readFile(dir / "r1.jpg") == readFile(dir / "fresh1.jpg"));
        EXPECT_TRUE(readFile(dir / "r2.jpg") == readFile(dir / "fresh2.jpg"));
    }
}

}  // namespace
}  // namespace pelliwick::test
