// Letter case the way the Windows file system and registry ignore it here: ASCII letters only,
// every other byte (UTF-8 included) compared as it is.
#pragma once

#include <string>
#include <string_view>

namespace pelliwick {

constexpr char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowerAscii(std::string_view text);

bool equalIgnoringCase(std::string_view a, std::string_view b);

}  // namespace pelliwick
