// The number-or-default rule: text to a signed 32-bit integer, or the caller's default.
// Leading blanks are skipped; then an optional sign and decimal digits in the signed 32-bit range,
// or a hexadecimal marker ("$", "x", "X", "0x", "0X") and hex digits that fit in 32 bits, taken as
// a 32-bit pattern ("$FFFFFFFF" is -1). Anything else, the empty text included, gives the default.
#pragma once

#include <cstdint>
#include <string_view>

namespace pelliwick {

std::int32_t numberOrDefault(std::string_view text, std::int32_t defaultValue);

}  // namespace pelliwick
