/*
 * Feeds bytes to zlib's CRC-32, carrying the running value from one piece to the next, so that how
 * content is cut does not matter; files go through it in pieces of at most 64 KiB.
 */
#include "os/checksum.h"

#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <vector>

namespace pelliwick {

void Checksum::add(const void* data, std::size_t size) {
    m_value = static_cast<std::uint32_t>(
        crc32_z(m_value, static_cast<const Bytef*>(data), static_cast<z_size_t>(size)));
}

std::optional<std::uint32_t> checksumOfFile(int fd) {
    Checksum sum;
    std::vector<char> buffer(1 << 16);
    for (off_t at = 0;;) {
        // Positioned reads leave the descriptor's own offset where it was.
        const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), at);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return std::nullopt;
        }
        if (got == 0) {
            return sum.value();
        }
        sum.add(buffer.data(), static_cast<std::size_t>(got));
        at += got;
    }
}

}  // namespace pelliwick
