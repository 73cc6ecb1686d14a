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
        appendUtf8(m_text, 0x10000 + ((char32_t{*m_high} - 0xD800) << 10) + (unit - 0xDC00));
        m_high.reset();
        return;
    }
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
        const std::uint16_t unit = readLe16(bytes, at).value_or(0);
        if (unit == 0) {
            break;
        }
        writer.appendUnit(unit);
    }
    return writer.finish();
}

std::u16string utf8ToUtf16(std::string_view text) {
    static constexpr std::array<char32_t, 4> kSmallest{0, 0x80, 0x800, 0x10000};
    std::u16string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        char32_t c = lead;
        bool valid = true;
        if (lead >= 0xC0 && lead < 0xE0) {
            extra = 1;
            c = lead & 0x1F;
        } else if (lead >= 0xE0 && lead < 0xF0) {
            extra = 2;
            c = lead & 0x0F;
        } else if (lead >= 0xF0 && lead < 0xF8) {
            extra = 3;
            c = lead & 0x07;
        } else if (lead >= 0x80) {
            valid = false;
        }
        if (extra > text.size() - i - 1) {
            valid = false;
        }
        for (std::size_t k = 1; valid && k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        if (!valid || c < kSmallest[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out.push_back(static_cast<char16_t>(kReplacement));
            ++i;
            continue;
        }
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
        i += extra + 1;
    }
    return out;
}

}  // namespace pelliwick
