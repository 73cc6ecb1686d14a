/*
 * Serves bounds-checked reads of an image and builds integers of either byte order from them.
 * FieldReader asks its source for a field's raw bytes; a file source answers small reads from a
 * buffered window, refilled through pread when it doesn't cover the range. Failures travel up as
 * false or nothing.
 */
#include "executables/bytesource.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace pelliwick {

bool MemorySource::read(std::uint64_t offset, std::span<std::uint8_t> out) const {
    if (!fits(offset, out.size())) {
        return false;
    }
    std::copy_n(m_bytes.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
    return true;
}

bool FileSource::read(std::uint64_t offset, std::span<std::uint8_t> out) const {
    if (!fits(offset, out.size())) {
        return false;
    }
    if (out.size() > kWindowSize) {
        return readDirect(offset, out);
    }
    // The first two tests keep the unsigned subtractions from wrapping. A refilled window starts
    // at the requested offset, so forward walks reuse it, while stepping back before it reloads.
    if (offset < m_windowStart || offset - m_windowStart > m_window.size() ||
        out.size() > m_window.size() - (offset - m_windowStart)) {
        m_window.resize(
            static_cast<std::size_t>(std::min<std::uint64_t>(kWindowSize, m_size - offset)));
        m_windowStart = offset;
        if (!readDirect(offset, m_window)) {
            // A failed fill may leave partial bytes, which an uncleared window would serve to
            // later reads as file content.
            m_window.clear();
            return false;
        }
    }
    std::copy_n(m_window.begin() + static_cast<std::ptrdiff_t>(offset - m_windowStart), out.size(),
                out.begin());
    return true;
}

bool FileSource::readDirect(std::uint64_t offset, std::span<std::uint8_t> out) const {
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t got =
            ::pread(m_fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;  // an error, or the file shrank under us
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

std::optional<std::uint64_t> FieldReader::unsignedAt(std::uint64_t offset,
                                                     std::size_t width) const {
    std::array<std::uint8_t, 8> raw{};
    if (width > raw.size() || !m_source.read(offset, std::span(raw.data(), width))) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        // Takes the most significant byte first: little-endian bytes 34 12 are read at index 1,
        // then 0, giving 0x1234.
        const std::size_t index = m_big ? i : width - 1 - i;
        value = (value << 8) | raw[index];
    }
    return value;
}

}  // namespace pelliwick
