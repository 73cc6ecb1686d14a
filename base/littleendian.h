// Numbers stored least significant byte first, as Windows' file formats store them. A read is
// bounded by the bytes it is given: a number that does not lie wholly inside them reads as nothing,
// so a damaged length or offset can never take a reader past the end of its buffer.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace pelliwick {

template <std::unsigned_integral T>
constexpr std::optional<T> readLittleEndian(std::span<const std::uint8_t> bytes, std::size_t at) {
    if (at > bytes.size() || bytes.size() - at < sizeof(T)) {
        return std::nullopt;
    }
    T value = 0;
    for (std::size_t i = sizeof(T); i > 0; --i) {
        value = static_cast<T>(value << 8 | bytes[at + i - 1]);
    }
    return value;
}

constexpr std::optional<std::uint16_t> readLe16(std::span<const std::uint8_t> bytes,
                                                std::size_t at) {
    return readLittleEndian<std::uint16_t>(bytes, at);
}

constexpr std::optional<std::uint32_t> readLe32(std::span<const std::uint8_t> bytes,
                                                std::size_t at) {
    return readLittleEndian<std::uint32_t>(bytes, at);
}

}  // namespace pelliwick
