// Output file naming for the conversion run: the timestamp name of a screenshot (its last-write
// time as "mm-dd-yyyy_hhnnss") and the numbered variants of a taken name. A new result claims its
// free name through its folder (os/folder.h, claimFreeName), which never replaces anything.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "os/clock.h"

namespace pelliwick {

// The 17-character timestamp name of the file at path, such as 07-04-2003_153022: its last-write
// time with the UTC offset in force now, in two-second steps. Empty for a folder, a missing file
// or a time outside 1980..2107. Never fails.
std::string timestampName(const std::string& path, const Clock& clock = SystemClock());
// The same for a last-write time given in seconds since 1970 (UTC).
std::string timestampName(std::int64_t modifiedUtcSeconds, const Clock& clock = SystemClock());

// Whether `stem` (a name without its extension) has the form of a timestamp name.
bool isTimestampStem(std::string_view stem);
// `stem` without the "_N" (N = 1, 2, ...) a numbered variant bears; `stem` itself when it bears
// none.
std::string_view unnumberedStem(std::string_view stem);

}  // namespace pelliwick
