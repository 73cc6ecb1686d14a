/*
 * Turns entries of the option table, or any text, into the pieces a completion script is written
 * from. Nothing is kept between calls: each result is a fresh string, a yes or no, or a pointer
 * into the table.
 */
#include "cli/completions/completions.h"

namespace pelliwick::cli {

const Option* firstOption() {
    for (const Option& option : allOptions()) {
        if (option.placement == Placement::First) {
            return &option;
        }
    }
    return nullptr;
}

std::string longForm(const Option& option) {
    return "--" + std::string(option.longName);
}

std::string shortForm(const Option& option) {
    // Empty without a short name, so a caller can test the result itself.
    return option.shortName == '\0' ? std::string() : std::string("-") + option.shortName;
}

std::string valueWords(const Option& option) {
    std::string words;
    const auto add = [&words](std::string_view word) {
        words += (words.empty() ? "" : " ") + std::string(word);
    };
    if (option.kind == ValueKind::Number) {
        // Both ends belong to the range: 1 to 3 gives "1 2 3".
        for (int n = option.lowest; n <= option.highest; ++n) {
            add(std::to_string(n));
        }
    }
    for (const OptionWord& word : option.words) {
        add(word.word);
    }
    return words;
}

std::string singleQuoted(std::string_view text) {
    std::string quoted = "'";
    for (const char c : text) {
        // Nothing can be escaped inside single quotes, so a quote closes them, adds \' and opens
        // them again: it's becomes 'it'\''s'.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

bool isPlainText(std::string_view text) {
    for (const char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == ' ' || c == ',' || c == '.' || c == '(' ||
                           c == ')' || c == '-' || c == '/' || c == '\'' || c == '_';
        if (!plain) {
            return false;
        }
    }
    return true;
}

}  // namespace pelliwick::cli
