/*
 * Checks the conversion from little-endian UTF-16 bytes to UTF-8 and from UTF-8 to UTF-16 units,
 * largely on input that cannot be decoded. Broken input is not refused: U+FFFD, the bytes EF BF BD
 * in UTF-8, stands in its place and the valid text around it survives. Utf8Writer is also driven
 * directly, one unit or byte at a time, until finish returns the text.
 */
#include "base/utf.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pelliwick {
namespace {

std::vector<std::uint8_t> littleEndian(const std::u16string& units) {
    std::vector<std::uint8_t> bytes;
    for (const char16_t unit : units) {
        // The low byte goes first: U+00FC becomes FC 00.
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return bytes;
}

TEST(Utf16ToUtf8, JoinsPairsAndReplacesLoneSurrogates) {
    const struct {
        std::u16string units;
        std::string text;
    } cases[] = {
        {u"Gr\u00FC\u00DFe \U0001F4F7",
         "Gr\xC3\xBC\xC3\x9F"
         "e \xF0\x9F\x93\xB7"},
        {std::u16string(u"a\0b", 3), "a"},  // stops at the first zero unit
        {{0xD83D, u'x'}, "\xEF\xBF\xBDx"},
        {{u'x', 0xDCF7}, "x\xEF\xBF\xBD"},
        {{0xD83D}, "\xEF\xBF\xBD"},  // a high surrogate at the very end
        {{0xD83D, 0xD83D, 0xDCF7}, "\xEF\xBF\xBD\xF0\x9F\x93\xB7"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf16LeToUtf8(littleEndian(c.units)), c.text) << c.text;
    }
    // Five bytes make two units and a half; the last byte has no partner and is dropped.
    std::vector<std::uint8_t> odd = littleEndian(u"ab");
    odd.push_back('c');
    EXPECT_EQ(utf16LeToUtf8(odd), "ab");
}

TEST(Utf16ToUtf8, BytesBetweenUnitsEndAnOpenPair) {
    Utf8Writer writer;
    // A high surrogate waits for its low half; the byte x comes instead, so U+FFFD is written
    // before x, and the next two units still join into one character.
    writer.appendUnit(0xD83D);
    writer.appendByte('x');
    writer.appendUnit(0xD83D);
    writer.appendUnit(0xDCF7);
    EXPECT_EQ(writer.finish(), "\xEF\xBF\xBDx\xF0\x9F\x93\xB7");
}

TEST(Utf8ToUtf16, EachUndecodableByteBecomesOneReplacement) {
    const struct {
        const char* text;
        std::u16string units;
    } cases[] = {
        {"Gr\xC3\xBC\xC3\x9F"
         "e \xF0\x9F\x93\xB7",
         u"Gr\u00FC\u00DFe \U0001F4F7"},
        {"\x80x", u"\uFFFDx"},                              // a stray continuation byte
        {"\xE2\x82", u"\uFFFD\uFFFD"},                      // cut short
        {"\xC0\x80", u"\uFFFD\uFFFD"},                      // overlong
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // a surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
        {"\xF8\x88\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8ToUtf16(c.text), c.units) << c.text;
    }
}

}  // namespace
}  // namespace pelliwick
