/*
 * Converts in both directions, one unit or sequence at a time. Utf8Writer holds a high surrogate
 * back in m_high until the next call shows whether its partner follows, so finish() has to come
 * last to settle one still waiting. Going the other way, utf8ToUtf16 lets utf8SequenceLength
 * validate each sequence first and can then extract the bits without further checks.
 */
#include "base/utf.h"

#include <array>
#include <utility>

#include "base/littleendian.h"

namespace pelliwick {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

constexpr bool isHighSurrogate(std::uint32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

constexpr bool isLowSurrogate(std::uint32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Appends one code point (at most U+10FFFF) as UTF-8.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

}  // namespace

void Utf8Writer::appendUnit(std::uint16_t unit) {
    if (isLowSurrogate(unit) && m_high) {
        // D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        appendUtf8(m_text, 0x10000 + ((char32_t{*m_high} - 0xD800) << 10) + (unit - 0xDC00));
        m_high.reset();
        return;
    }
    // A held surrogate that this unit does not complete is written out first, which keeps the
    // output in input order.
    endOpenPair();
    if (isHighSurrogate(unit)) {
        m_high = unit;
    } else {
        appendUtf8(m_text, isLowSurrogate(unit) ? kReplacement : char32_t{unit});
    }
}

void Utf8Writer::appendByte(char byte) {
    endOpenPair();
    m_text += byte;
}

std::string Utf8Writer::finish() {
    endOpenPair();
    // The text is moved out, so the writer's content is not to be relied on after this call.
    return std::move(m_text);
}

void Utf8Writer::endOpenPair() {
    if (m_high) {
        appendUtf8(m_text, kReplacement);
        m_high.reset();
    }
}

std::string utf16LeToUtf8(std::span<const std::uint8_t> bytes) {
    Utf8Writer writer;
    for (std::size_t at = 0;; at += 2) {
        // A read past the end yields nothing, which becomes the same 0 as a terminator, so one
        // test ends the loop for both.
        const std::uint16_t unit = readLe16(bytes, at).value_or(0);
        if (unit == 0) {
            break;
        }
        writer.appendUnit(unit);
    }
    return writer.finish();
}

std::size_t utf8SequenceLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
    // This reads before any length check: the caller must pass an `at` below text.size().
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    // The second byte's range rules out overlong forms, surrogates and code points past U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // After E0, a second byte below A0 would encode a value under U+0800, which fits in two
        // bytes; after ED, one above 9F would encode a surrogate.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The length test stands first so that byte(1) is not read beyond the text.
    if (length > text.size() - at || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t k = 2; k < length; ++k) {
        if (byte(k) < 0x80 || byte(k) > 0xBF) {
            return 0;
        }
    }
    return length;
}

std::u16string utf8ToUtf16(std::string_view text) {
    // Indexed by sequence length, each mask keeps the payload bits of the lead byte; entry 0 is a
    // filler, as length 0 never reaches the lookup.
    static constexpr std::array<unsigned char, 5> kLeadBits{0, 0x7F, 0x1F, 0x0F, 0x07};
    std::u16string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t length = utf8SequenceLength(text, i);
        if (length == 0) {
            out.push_back(static_cast<char16_t>(kReplacement));
            ++i;
            continue;
        }
        char32_t c = static_cast<unsigned char>(text[i]) & kLeadBits[length];
        for (std::size_t k = 1; k < length; ++k) {
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        if (c >= 0x10000) {
            // U+1F600 leaves 0xF600 here: the upper bits, 0x3D, give D83D and the lower ten,
            // 0x200, give DE00.
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
        i += length;
    }
    return out;
}

}  // namespace pelliwick
