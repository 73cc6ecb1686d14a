// A checksum of content (CRC-32), given piece by piece or read from an open file: how a result is
// told whole where a journal says it should stand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace pelliwick {

class Checksum {
public:
    void add(const void* data, std::size_t size);
    std::uint32_t value() const { return m_value; }

private:
    std::uint32_t m_value = 0;
};

// The checksum of the whole regular file open in `fd`, read from its start; nothing, errno set,
// when it cannot be read.
std::optional<std::uint32_t> checksumOfFile(int fd);

}  // namespace pelliwick
