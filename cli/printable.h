// Text from outside (file names, folder names, what the user typed) made safe to print on a
// terminal, and reversible: control characters (C0, DEL and the C1 range U+0080..U+009F) and bytes
// that are not UTF-8 are shown as \xNN, byte by byte, and a backslash as \\, so that a name that
// holds the four characters "\x09" and one that holds a tab never print alike. Well-formed UTF-8
// passes as it is. Never fails.
#pragma once

#include <string>
#include <string_view>

namespace pelliwick::cli {

std::string printable(std::string_view text);

}  // namespace pelliwick::cli
