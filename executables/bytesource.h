// Bounded random access to a file image, read from a file or held in memory. The executable
// readers walk headers that anyone may have written through it: every read outside the image
// fails instead of reaching past it, and every field read can fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pelliwick {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Fills `out` from `offset`; false when the range is not all inside the image or cannot be
    // read, `out` then unspecified.
    virtual bool read(std::uint64_t offset, std::span<std::uint8_t> out) const = 0;

    bool fits(std::uint64_t offset, std::uint64_t length) const {
        return offset <= size() && length <= size() - offset;
    }
};

// An image held in memory, which must outlive the source.
class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
    std::uint64_t size() const override { return m_bytes.size(); }
    bool read(std::uint64_t offset, std::span<std::uint8_t> out) const override;

private:
    std::span<const std::uint8_t> m_bytes;
};

// The first `size` bytes of an open file. Reads go through a window of the file, so that walking
// a header table field by field costs a few system calls rather than one for each field.
class FileSource : public ByteSource {
public:
    FileSource(int fd, std::uint64_t size) : m_fd(fd), m_size(size) {}
    std::uint64_t size() const override { return m_size; }
    bool read(std::uint64_t offset, std::span<std::uint8_t> out) const override;

private:
    static constexpr std::size_t kWindowSize = 8 * 1024;

    bool readDirect(std::uint64_t offset, std::span<std::uint8_t> out) const;

    int m_fd;
    std::uint64_t m_size;
    mutable std::vector<std::uint8_t> m_window;
    mutable std::uint64_t m_windowStart = 0;
};

// Where some bytes lie in an image.
struct ByteRange {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// Unsigned fields of either byte order read through a source; a field that does not fit gives
// nothing.
class FieldReader {
public:
    FieldReader(const ByteSource& source, bool bigEndian) : m_source(source), m_big(bigEndian) {}

    // A field of `width` bytes, at most 8.
    std::optional<std::uint64_t> unsignedAt(std::uint64_t offset, std::size_t width) const;
    std::optional<std::uint32_t> u16(std::uint64_t offset) const { return narrow(offset, 2); }
    std::optional<std::uint32_t> u32(std::uint64_t offset) const { return narrow(offset, 4); }

private:
    std::optional<std::uint32_t> narrow(std::uint64_t offset, std::size_t width) const {
        const auto value = unsignedAt(offset, width);
        return value ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*value))
                     : std::nullopt;
    }

    const ByteSource& m_source;
    bool m_big;
};

}  // namespace pelliwick
