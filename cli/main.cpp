// pelliwick-convert: Pelliwick's command-line front end.
//   pelliwick-convert --file IN.bmp OUT.jpg   converts one bitmap to a JPEG
//   pelliwick-convert --help | --version
// Exit status: 0 done, 1 the conversion failed, 2 the command line was not understood.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "convert/bmptojpg.h"
#include "platform/exceptions.h"

namespace {

constexpr const char* kProgram = "pelliwick-convert";
constexpr int kFailed = 1;
constexpr int kUsage = 2;

void printHelp() {
    std::printf(
        "Usage: %s --file IN.bmp OUT.jpg\n"
        "Converts game screenshots from Windows bitmaps to JPEG.\n"
        "\n"
        "  --file IN OUT   convert the bitmap IN to the JPEG file OUT (a file at OUT is replaced)\n"
        "  --help          show this help and exit\n"
        "  --version       show the version and exit\n",
        kProgram);
}

int usageError(const std::string& problem) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgram,
                 problem.c_str(), kProgram);
    return kUsage;
}

// Converts one bitmap; failures are reported as "pelliwick-convert: IN: message".
int convertOneFile(const std::string& bmpFile, const std::string& jpegFile) {
    try {
        pelliwick::TBmpToJpeg converter;
        converter.setBmpFile(bmpFile);
        converter.setJpegFile(jpegFile);
        converter.Convert();
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s: %s\n", kProgram, bmpFile.c_str(), error.what());
        return kFailed;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        return usageError("no action given");
    }
    const std::string& action = args[0];
    if (action == "--help" && args.size() == 1) {
        printHelp();
        return 0;
    }
    if (action == "--version" && args.size() == 1) {
        std::printf("%s %s\n", kProgram, PELLIWICK_VERSION);
        return 0;
    }
    if (action == "--file") {
        if (args.size() != 3) {
            return usageError("--file takes an input bitmap and an output JPEG file");
        }
        return convertOneFile(args[1], args[2]);
    }
    return usageError("unrecognised arguments starting at '" + action + "'");
}
