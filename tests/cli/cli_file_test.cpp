// pelliwick-convert --file run as a real process: exit status, messages, files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include <string>
#include <vector>

#include "support/bitmapbuilder.h"
#include "support/files.h"
#include "support/jpegtools.h"
#include "support/runprogram.h"
#include "support/tempdir.h"

namespace pelliwick::test {
namespace {

// The result must equal the reference JPEG byte for byte, not merely decode to a similar picture.
// Neither 23 nor 11 is a multiple of 8, so the picture also ends in partly filled JPEG blocks.
TEST(CliFile, ConvertsOneBitmap) {
    TempDir dir;
    const Picture picture = makePicture(23, 11, 8);
    BmpLayout bmpLayout;
    bmpLayout.width = 23;
    bmpLayout.height = 11;
    bmpLayout.pixelData = pack24(picture, false);
    writeFile(dir / "in.bmp", buildBmp(bmpLayout));
    const ProgramResult result = runProgram({"--file", dir / "in.bmp", dir / "out.jpg"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(readFile(dir / "out.jpg") == cjpegReference(dir, twin24(picture)));
}

// Three failures at different stages, an input that cannot be opened, an output that cannot be
// created and content that is no bitmap, share one status and one message form. The input is named
// first even when the output is at fault.
TEST(CliFile, FailureNamesTheInputAndExitsOne) {
    TempDir dir;
    const std::string in = dir / "missing.bmp";
    ProgramResult result = runProgram({"--file", in, dir / "out.jpg"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "pelliwick-convert: " + in + ": Cannot open file " + in +
                              ": No such file or directory\n");
    writeFile(dir / "in.bmp", tinyBitmap());
    // The folder "none" does not exist, and the program is expected to fail rather than create it.
    result = runProgram({"--file", dir / "in.bmp", dir / "none/out.jpg"});
    EXPECT_EQ(result.status, 1);
    // The "/" of TempDir binds tighter than "+", so each path is joined before it is added to the
    // message.
    EXPECT_EQ(result.err, "pelliwick-convert: " + dir / "in.bmp" + ": Cannot create file " +
                              dir / "none/out.jpg" + ": No such file or directory\n");

    writeFile(dir / "bad.bmp", "XX not a bitmap");
    result = runProgram({"--file", dir / "bad.bmp", dir / "o.jpg"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "pelliwick-convert: " + dir / "bad.bmp" + ": Bitmap image is not valid\n");
}

// OUT's extension names the format, whatever its letter case; every result bears the bitmap's
// last-write time to the nanosecond, and holds it inside only when asked.
TEST(CliFile, WritesTheFormatOutsExtensionNamesWithTheBitmapsTime) {
    TempDir dir;
    writeFile(dir / "in.bmp", tinyBitmap());
    // This is 2003-04-07 15:30:22 UTC. In local time it falls on the 7th or 8th of April in every
    // time zone, so the searches for "2003:04:0" below do not depend on where the test runs.
    setModificationTime(dir / "in.bmp", 1049729422, 123456789);
    const struct Case {
        const char* name;
        std::string magic;  // the bytes the format's files begin with, from the first
        // Offset of magic in the file. WebP has "RIFF" and a four-byte size before its name, hence
        // 8; AVIF has a four-byte box size before "ftyp", hence 4.
        std::size_t at;
    } cases[] = {
        {"out.jpg", "\xFF\xD8\xFF", 0}, {"out.JPEG", "\xFF\xD8\xFF", 0},
        {"out.png", "\x89PNG", 0},      {"out.webp", "WEBP", 8},
        {"out.avif", "ftypavif", 4},    {"out.jxl", std::string("\xFF\x0A", 2), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramResult result = runProgram({"--file", dir / "in.bmp", dir / c.name});
        // A failed ASSERT leaves the whole test, so the formats after this one are then not tried.
        ASSERT_EQ(result.status, 0) << result.err;
        const std::string bytes = readFile(dir / c.name);
        EXPECT_EQ(bytes.substr(c.at, c.magic.size()), c.magic);
        EXPECT_EQ(bytes.find("2003:04:0"), std::string::npos);
        struct stat status {};
        ASSERT_EQ(stat((dir / c.name).c_str(), &status), 0);
        EXPECT_EQ(status.st_mtim.tv_sec, 1049729422);
        // Compared apart from the seconds, so that a time cut to whole seconds or microseconds is
        // noticed.
        EXPECT_EQ(status.st_mtim.tv_nsec, 123456789);
    }
    ProgramResult result = runProgram(
        {"--file", dir / "in.bmp", dir / "t.webp", "--quality", "40", "--time-in-picture"});
    ASSERT_EQ(result.status, 0) << result.err;
    // EXIF's DateTimeOriginal, in local time.
    EXPECT_NE(readFile(dir / "t.webp").find("2003:04:0"), std::string::npos);
    // A lower quality given is the one written: the same picture at 100 differs.
    result = runProgram({"--file", dir / "in.bmp", dir / "u.webp", "--quality=100"});
    ASSERT_EQ(result.status, 0) << result.err;
    // out.webp was written by the loop above with no --quality, so this sets 100 against the
    // default. t.webp would not serve, as the time inside it makes it differ anyway.
    EXPECT_NE(readFile(dir / "u.webp"), readFile(dir / "out.webp"));
}

TEST(CliFile, RefusesWhatDoesNotGoWithIt) {
    TempDir dir;
    writeFile(dir / "in.bmp", tinyBitmap());
    const struct Case {
        // The output's name, which is put in the temporary folder, then whatever arguments follow
        // it. Must not be empty: the loop takes front() and begin() + 1.
        std::vector<std::string> args;
        // "{OUT}" stands for the output's full path, which is known only once the temporary folder
        // exists.
        const char* error;
    } cases[] = {
        {{"out.gif"},
         "cannot tell the format of '{OUT}' from its extension (use .jpg, .jpeg, .png, .webp, "
         ".avif or .jxl)"},
        {{"out"},
         "cannot tell the format of '{OUT}' from its extension (use .jpg, .jpeg, .png, .webp, "
         ".avif or .jxl)"},
        {{"out.png", "--quality", "80"},
         "--quality does not go with PNG, which is lossless and takes no quality"},
        {{"out.webp", "--format", "png"},
         "--format does not go with --file: OUT's extension gives the format"},
        {{"out.jpg", "-d", "/tmp"}, "-d does not go with --file"},
        {{"out.jpg", "game"}, "--file takes an input bitmap and an output file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        std::vector<std::string> args = {"--file", dir / "in.bmp", dir / c.args.front()};
        args.insert(args.end(), c.args.begin() + 1, c.args.end());
        const ProgramResult result = runProgram(args);
        // Status 2 marks a command line that is refused, against 1 for a conversion that was tried
        // and failed.
        EXPECT_EQ(result.status, 2);
        std::string error = c.error;
        if (const std::size_t at = error.find("{OUT}"); at != std::string::npos) {
            error.replace(at, 5, dir / c.args.front());
        }
        EXPECT_EQ(result.err, "pelliwick-convert: " + error + "; try 'pelliwick-convert --help'\n");
        // Neither an output nor a temporary file may remain. The folder is shared by the cases, so
        // a leftover from one also fails those after it.
        EXPECT_EQ(entryNames(dir.path()), std::set<std::string>{"in.bmp"});
    }
}

// A failed conversion leaves OUT exactly as it was; a link at OUT is refused, its target untouched.
TEST(CliFile, OutputIsReplacedOnlyWhole) {
    TempDir dir;
    TempDir outside;
    writeFile(dir / "out.jpg", "older");
    writeFile(dir / "bad.bmp", "XX not a bitmap");
    // One input opens but is refused for its content, the other cannot be opened at all; the older
    // output must survive both.
    for (const std::string& in : {dir / "bad.bmp", dir / "missing.bmp"}) {
        EXPECT_EQ(runProgram({"--file", in, dir / "out.jpg"}).status, 1);
        EXPECT_EQ(readFile(dir / "out.jpg"), "older");
    }
    writeFile(dir / "in.bmp", tinyBitmap());
    writeFile(outside / "victim", "not yours");
    // Without the link the run below would simply succeed and prove nothing, so the test stops
    // here if it cannot be made.
    ASSERT_EQ(symlink((outside / "victim").c_str(), (dir / "link.jpg").c_str()), 0);
    const ProgramResult result = runProgram({"--file", dir / "in.bmp", dir / "link.jpg"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("a symbolic link stands there"), std::string::npos) << result.err;
    EXPECT_EQ(readFile(outside / "victim"), "not yours");
}

TEST(CliFile, UsageErrorsExitTwoAndHelpAndVersionExitZero) {
    // --file takes exactly two operands, so none, one and three are tried. The files named need
    // not exist: the expected status is 2, not the 1 of a missing input, so the count has to be
    // judged before a file is opened.
    const std::vector<std::vector<std::string>> usageErrors = {
        {}, {"--file"}, {"--file", "a.bmp"}, {"--file", "a", "b", "c"}, {"--bogus"}};
    for (const std::vector<std::string>& arguments : usageErrors) {
        // front() on an empty vector is undefined, and the first case has no arguments.
        SCOPED_TRACE(arguments.empty() ? "(no arguments)" : arguments.front());
        const ProgramResult result = runProgram(arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.err.find("--help"), std::string::npos);
    }
    ProgramResult result = runProgram({"--help"});
    EXPECT_EQ(result.status, 0);
    // Help that was asked for goes to standard output, whereas the hint after a usage error goes
    // to standard error.
    EXPECT_NE(result.out.find("--file"), std::string::npos);
    result = runProgram({"--version"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, std::string("pelliwick-convert ") + PELLIWICK_VERSION + "\n");
}

}  // namespace
}  // namespace pelliwick::test
