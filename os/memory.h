// How much memory the system can give without swapping: MemAvailable of /proc/meminfo.
#pragma once

#include <cstdint>
#include <optional>

namespace pelliwick {

// Bytes the kernel estimates can be had for new work without swapping; nothing when it does not
// say (no /proc, an old kernel).
std::optional<std::uint64_t> availableMemory();

}  // namespace pelliwick
