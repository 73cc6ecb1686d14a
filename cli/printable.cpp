/*
 * Walks the text once from left to right, telling ASCII bytes from longer UTF-8 sequences at each
 * position. Whatever must not reach the terminal raw goes byte by byte through one helper; the
 * rest is copied into the same string.
 */
#include "cli/printable.h"

#include <cstdio>

#include "base/utf.h"

namespace pelliwick::cli {

namespace {

void appendEscaped(std::string& result, unsigned char byte) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
    result += escaped;
}

}  // namespace

std::string printable(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            if (byte < 0x20 || byte == 0x7f) {
                appendEscaped(result, byte);
            } else if (byte == '\\') {
                result += "\\\\";
            } else {
                result += static_cast<char>(byte);
            }
            ++i;
            continue;
        }
        const std::size_t length = utf8SequenceLength(text, i);
        // U+0080..U+009F, the C1 controls, are C2 80..C2 9F.
        const bool c1 =
            length == 2 && byte == 0xc2 && static_cast<unsigned char>(text[i + 1]) < 0xa0;
        if (length == 0 || c1) {
            // A byte that starts no sequence is escaped alone and the walk resumes right after it,
            // so FF 41 gives \xff and then A. A C1 control takes both its bytes: C2 85 gives
            // \xc2\x85.
            const std::size_t count = length == 0 ? 1 : length;
            for (std::size_t k = 0; k < count; ++k) {
                appendEscaped(result, static_cast<unsigned char>(text[i + k]));
            }
            i += count;
        } else {
            result.append(text, i, length);
            i += length;
        }
    }
    return result;
}

}  // namespace pelliwick::cli
