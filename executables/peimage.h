// Windows executables (PE32 and PE32+), as far as finding a resource in them.
#pragma once

#include <cstdint>
#include <optional>

#include "executables/bytesource.h"

namespace pelliwick {

// True when the image starts with the "MZ" of an MS-DOS header, as every Windows executable does.
bool isPeImage(const ByteSource& image);

// Where the data of the first resource of the given type (its first name, that name's first
// language) lies in a PE image, as the loader would map it. Nothing when a header, the resource
// tree or the data entry is malformed or leads outside the image or its sections, and when there is
// no such resource.
std::optional<ByteRange> findPeResource(const ByteSource& image, std::uint32_t type);

}  // namespace pelliwick
