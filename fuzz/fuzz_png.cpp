// Fuzzes the PNG reader through a real file: whatever the bytes, it either raises one of its
// errors or hands out every row of a picture of the size it claims, each row readable whole.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/exceptions.h"
#include "picture/pngreader.h"
#include "fuzz/scratchfolder.h"
#include "os/uniquefd.h"

namespace {

struct Workspace {
    pelliwick::fuzz::ScratchFolder folder;
    std::string png = folder / "Shot0001.png";
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Workspace workspace;
    if (size == 0) {
        return 0;
    }
    pelliwick::fuzz::writeWhole(workspace.png,
                                std::string(reinterpret_cast<const char*>(data), size));
    pelliwick::UniqueFd fd(open(workspace.png.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        abort();
    }
    try {
        pelliwick::PngReader reader(fd.get(), size);
        std::uint64_t sum = 0;
        for (std::uint32_t first = 0; first < reader.height();) {
            const pelliwick::BmpRows rows = reader.rows(first);
            if (rows.count == 0 || rows.count > reader.height() - first) {
                abort();  // no progress, or rows past the picture
            }
            for (std::uint32_t r = 0; r < rows.count; ++r) {
                for (std::uint64_t b = 0; b < std::uint64_t{reader.width()} * 3; ++b) {
                    sum += rows.rows[r][b];  // ASan checks each byte is there
                }
            }
            first += rows.count;
        }
        if (sum == 1) {
            return 1;  // keeps the reads from being optimised away
        }
    } catch (const pelliwick::Exception&) {
        // A refused PNG raises one of the program's errors, nothing else.
    }
    return 0;
}
