// Feeds arbitrary bytes to the version reader: once as a file image (the ELF and PE extractors),
// once as a version block (the sub-block queries the reader makes, and the fixed record).
#include <cstddef>
#include <cstdint>
#include <span>

#include "executables/versioninfo.h"

namespace {

void queryAll(std::span<const std::uint8_t> block) {
    for (const char* path :
         {"\\", "\\VarFileInfo\\Translation", "\\StringFileInfo\\040904E4\\FileVersion",
          "\\StringFileInfo\\040904e4\\ProductName", "\\\\StringFileInfo\\"}) {
        if (const auto value = pelliwick::verQueryValue(block, path)) {
            (void)pelliwick::versionValueText(*value);
            (void)pelliwick::parseFixedFileInfo(value->bytes);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    if (const auto block = pelliwick::extractVersionInfo(bytes)) {
        queryAll(*block);
    }
    queryAll(bytes);
    return 0;
}
