// pelliwick-convert --file run as a real process: exit status, messages, files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/bitmapbuilder.h"
#include "support/files.h"
#include "support/jpegtools.h"
#include "support/runprogram.h"
#include "support/tempdir.h"

namespace pelliwick::test {
namespace {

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

TEST(CliFile, FailureNamesTheInputAndExitsOne) {
    TempDir dir;
    const std::string in = dir / "missing.bmp";
    ProgramResult result = runProgram({"--file", in, dir / "out.jpg"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "pelliwick-convert: " + in + ": Cannot open file " + in + "\n");

    writeFile(dir / "bad.bmp", "XX not a bitmap");
    result = runProgram({"--file", dir / "bad.bmp", dir / "o.jpg"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "pelliwick-convert: " + dir / "bad.bmp" + ": Bitmap image is not valid\n");
}

// A failed conversion leaves OUT exactly as it was; a link at OUT is refused, its target untouched.
TEST(CliFile, OutputIsReplacedOnlyWhole) {
    TempDir dir;
    TempDir outside;
    writeFile(dir / "out.jpg", "older");
    writeFile(dir / "bad.bmp", "XX not a bitmap");
    for (const std::string& in : {dir / "bad.bmp", dir / "missing.bmp"}) {
        EXPECT_EQ(runProgram({"--file", in, dir / "out.jpg"}).status, 1);
        EXPECT_EQ(readFile(dir / "out.jpg"), "older");
    }
    writeFile(dir / "in.bmp", tinyBitmap());
    writeFile(outside / "victim", "not yours");
    ASSERT_EQ(symlink((outside / "victim").c_str(), (dir / "link.jpg").c_str()), 0);
    const ProgramResult result = runProgram({"--file", dir / "in.bmp", dir / "link.jpg"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("a symbolic link stands there"), std::string::npos) << result.err;
    EXPECT_EQ(readFile(outside / "victim"), "not yours");
}

TEST(CliFile, UsageErrorsExitTwoAndHelpAndVersionExitZero) {
    const std::vector<std::vector<std::string>> usageErrors = {
        {}, {"--file"}, {"--file", "a.bmp"}, {"--file", "a", "b", "c"}, {"--bogus"}};
    for (const std::vector<std::string>& arguments : usageErrors) {
        SCOPED_TRACE(arguments.empty() ? "(no arguments)" : arguments.front());
        const ProgramResult result = runProgram(arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.err.find("--help"), std::string::npos);
    }
    ProgramResult result = runProgram({"--help"});
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find("--file"), std::string::npos);
    result = runProgram({"--version"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, std::string("pelliwick-convert ") + PELLIWICK_VERSION + "\n");
}

}  // namespace
}  // namespace pelliwick::test
