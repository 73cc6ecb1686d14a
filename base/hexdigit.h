// Hexadecimal digits, as both the number-or-default rule and Wine's registry escapes read them.
#pragma once

namespace pelliwick {

// The value of 0-9, a-f or A-F; -1 for any other character.
constexpr int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace pelliwick
