// pelliwick-convert --file run as a real process: exit status, messages, files.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/bitmapbuilder.h"
#include "support/files.h"
#include "support/jpegtools.h"
#include "support/tempdir.h"

namespace pelliwick::test {
namespace {

// What one run left behind; status stays -1 unless the process ended by exiting, so it cannot
// match an expected exit status.
struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

// Arguments are our own temporary paths, quoted for the shell.
Result runCli(const TempDir& dir, const std::string& arguments) {
    const std::string program = std::string(PELLIWICK_BINARY_DIR) + "/bin/pelliwick-convert";
    // Both streams go to files in dir, which therefore holds stdout and stderr beside the test's
    // own files. The / operator binds tighter than +, so each path is joined before it is put
    // between the quotes.
    const std::string command =
        "'" + program + "' " + arguments + " >'" + dir / "stdout" + "' 2>'" + dir / "stderr" + "'";
    const int raw = std::system(command.c_str());
    Result result;
    // std::system returns a wait status, not the exit status; WEXITSTATUS has a meaning only when
    // WIFEXITED holds.
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = readFile(dir / "stdout");
    result.err = readFile(dir / "stderr");
    return result;
}

// The path goes in unescaped, so it must not hold a single quote itself.
std::string quoted(const std::string& path) {
    return "'" + path + "'";
}

TEST(CliFile, ConvertsOneBitmap) {
    TempDir dir;
    // 23 pixels of three bytes make 69, which a BMP row pads to 72, and neither 23 nor 11 is a
    // multiple of 8, so row padding and partly filled JPEG blocks are both met.
    const Picture picture = makePicture(23, 11, 8);
    BmpLayout bmpLayout;
    bmpLayout.width = 23;
    bmpLayout.height = 11;
    bmpLayout.pixelData = pack24(picture, false);
    writeFile(dir / "in.bmp", buildBmp(bmpLayout));
    const Result result =
        runCli(dir, "--file " + quoted(dir / "in.bmp") + " " + quoted(dir / "out.jpg"));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // The JPEG has to match the reference byte for byte; EXPECT_TRUE keeps a mismatch from
    // printing both files into the log.
    EXPECT_TRUE(readFile(dir / "out.jpg") == cjpegReference(dir, twin24(picture)));
}

TEST(CliFile, FailureNamesTheInputAndExitsOne) {
    TempDir dir;
    const std::string in = dir / "missing.bmp";
    Result result = runCli(dir, "--file " + quoted(in) + " " + quoted(dir / "out.jpg"));
    EXPECT_EQ(result.status, 1);
    // The input is named twice, once as the prefix and once within the reason.
    EXPECT_EQ(result.err, "pelliwick-convert: " + in + ": Cannot open file " + in + "\n");

    writeFile(dir / "bad.bmp", "XX not a bitmap");
    result = runCli(dir, "--file " + quoted(dir / "bad.bmp") + " " + quoted(dir / "o.jpg"));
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
        EXPECT_EQ(runCli(dir, "--file " + quoted(in) + " " + quoted(dir / "out.jpg")).status, 1);
        EXPECT_EQ(readFile(dir / "out.jpg"), "older");
    }
    writeFile(dir / "in.bmp", tinyBitmap());
    // The link's target lies in another temporary folder, so a write through the link would show
    // there.
    writeFile(outside / "victim", "not yours");
    ASSERT_EQ(symlink((outside / "victim").c_str(), (dir / "link.jpg").c_str()), 0);
    const Result result =
        runCli(dir, "--file " + quoted(dir / "in.bmp") + " " + quoted(dir / "link.jpg"));
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("a symbolic link stands there"), std::string::npos) << result.err;
    EXPECT_EQ(readFile(outside / "victim"), "not yours");
}

TEST(CliFile, UsageErrorsExitTwoAndHelpAndVersionExitZero) {
    TempDir dir;
    for (const char* arguments : {"", "--file", "--file a.bmp", "--file a b c", "--bogus"}) {
        SCOPED_TRACE(arguments);
        const Result result = runCli(dir, arguments);
        EXPECT_EQ(result.status, 2);
        // Usage errors point to --help on stderr, while the help that was asked for goes to
        // stdout.
        EXPECT_NE(result.err.find("--help"), std::string::npos);
    }
    Result result = runCli(dir, "--help");
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find("--file"), std::string::npos);
    result = runCli(dir, "--version");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, std::string("pelliwick-convert ") + PELLIWICK_VERSION + "\n");
}

}  // namespace
}  // namespace pelliwick::test
