// Feeds arbitrary bytes to the bitmap reader and the whole converter, as a file on disk: every
// header form, colour table, run-length stream and truncation, down to libjpeg and the output.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "fuzz/scratchfolder.h"
#include "picture/bmpreader.h"
#include "picture/pictureconverter.h"

namespace {

// Pictures above this are only parsed, not encoded: encoding a claimed 65500 × 65500 of black
// takes long and finds nothing that a smaller one does not.
constexpr std::uint64_t kMaxPixels = 1u << 16;

struct Workspace {
    pelliwick::fuzz::ScratchFolder folder;
    std::string bmp = folder / "input.bmp";
    std::string jpeg = folder / "output.jpg";
};

bool writeInput(const std::string& path, const std::uint8_t* data, std::size_t size) {
    pelliwick::UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    std::size_t done = 0;
    while (fd && done < size) {
        const ssize_t wrote = write(fd.get(), data + done, size - done);
        if (wrote <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return static_cast<bool>(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Workspace workspace;
    static pelliwick::PictureConverter converter;  // reused, as the conversion run does
    if (!writeInput(workspace.bmp, data, size)) {
        return 0;
    }
    if (size > 0) {
        pelliwick::UniqueFd fd(open(workspace.bmp.c_str(), O_RDONLY | O_CLOEXEC));
        try {
            pelliwick::BmpReader reader(fd.get(), size);
            if (static_cast<std::uint64_t>(reader.width()) * reader.height() > kMaxPixels) {
                return 0;
            }
        } catch (const std::exception&) {
            // The converter must raise the same error; go on.
        }
    }
    try {
        converter.convertFile(workspace.bmp, workspace.jpeg);
    } catch (const std::exception&) {
    }
    return 0;
}
