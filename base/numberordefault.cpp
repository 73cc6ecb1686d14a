/*
 * Parses in one pass: blanks and a sign or hex marker are stripped from the front of the view,
 * then the remaining digits accumulate in 64 bits against a limit that depends on the form.
 */
#include "base/numberordefault.h"

#include "base/hexdigit.h"

namespace pelliwick {

std::int32_t numberOrDefault(std::string_view text, std::int32_t defaultValue) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    text.remove_prefix(i);

    bool negative = false;
    bool signedText = false;
    bool hex = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        signedText = true;
        text.remove_prefix(1);
    }
    // A sign goes with decimal digits only.
    if (!signedText && !text.empty() && (text[0] == '$' || text[0] == 'x' || text[0] == 'X')) {
        hex = true;
        text.remove_prefix(1);
    } else if (!signedText && text.size() >= 2 && text[0] == '0' &&
               (text[1] == 'x' || text[1] == 'X')) {
        hex = true;
        text.remove_prefix(2);
    }
    // A lone sign or marker, such as "-" or "0x", leaves nothing here.
    if (text.empty()) {
        return defaultValue;
    }

    std::uint64_t value = 0;
    // Negative decimals may go one further, so that "-2147483648" parses.
    const std::uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 2147483648ull : 2147483647ull);
    for (char c : text) {
        const int digit = hex ? hexDigitValue(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (digit < 0) {
            return defaultValue;
        }
        value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
        // Testing after each digit keeps value small enough that 64 bits never overflow, however
        // long the text.
        if (value > limit) {
            return defaultValue;
        }
    }
    std::uint32_t pattern = static_cast<std::uint32_t>(value);
    if (negative) {
        // Unsigned negation wraps, so 2147483648 becomes 0x80000000, the lowest 32-bit integer,
        // without signed overflow.
        pattern = 0u - pattern;
    }
    return static_cast<std::int32_t>(pattern);
}

}  // namespace pelliwick
