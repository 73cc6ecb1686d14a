// Text from outside (file names, folder names, what the user typed) made safe to print on a
// terminal: control characters (C0, DEL and the C1 range U+0080..U+009F), which a terminal would
// obey as commands, and bytes that are not UTF-8, which would garble it, are shown as \xNN, byte
// by byte. Well-formed UTF-8 passes as it is. Never fails.
#pragma once

#include <string>
#include <string_view>

namespace pelliwick::cli {

std::string printable(std::string_view text);

}  // namespace pelliwick::cli
