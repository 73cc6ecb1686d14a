// Text between UTF-16, the form Windows stores it in, and UTF-8, the form the program works in.
// Whatever does not decode becomes U+FFFD, never an error: the text comes from files anyone may
// have written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pelliwick {

// Builds UTF-8 text from UTF-16 code units mixed with bytes that are UTF-8 already, as escaped
// text holds them. A surrogate pair becomes its code point; a surrogate without its partner,
// U+FFFD.
class Utf8Writer {
public:
    void appendUnit(std::uint16_t unit);
    // Passes a byte through as it is; it ends any pair left open.
    void appendByte(char byte);
    // The text so far, any pair left open ended.
    std::string finish();

private:
    void endOpenPair();

    std::string m_text;
    std::optional<std::uint16_t> m_high;
};

// UTF-16LE text up to its first zero unit, or up to its end (an odd last byte ignored), as UTF-8.
std::string utf16LeToUtf8(std::span<const std::uint8_t> bytes);

// The length of the well-formed UTF-8 sequence that starts at `at`: 1 for an ASCII byte, 2 to 4
// for a longer one; 0 when none starts there (a stray continuation, a sequence cut short, an
// overlong form, a surrogate, anything past U+10FFFF).
std::size_t utf8SequenceLength(std::string_view text, std::size_t at);

// UTF-8 text as UTF-16 units. A byte that does not start a valid sequence (a stray continuation, a
// sequence cut short, an overlong form, a surrogate, anything past U+10FFFF) becomes U+FFFD on its
// own, and decoding goes on with the next byte.
std::u16string utf8ToUtf16(std::string_view text);

}  // namespace pelliwick
