// ELF files, 32 or 64 bits and either byte order, as far as finding a named section in them.
#pragma once

#include <optional>
#include <string_view>

#include "executables/bytesource.h"

namespace pelliwick {

// True when the image starts with the ELF magic number.
bool isElfImage(const ByteSource& image);

// Where the contents of the first section named `name` lie in an ELF image. Nothing when the
// header or the section table is malformed or does not fit the image, when no section has the
// name, and when the first that has it holds no bytes in the file or reaches past its end.
std::optional<ByteRange> findElfSection(const ByteSource& image, std::string_view name);

}  // namespace pelliwick
