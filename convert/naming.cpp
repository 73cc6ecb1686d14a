/*
 * Writes last-write times as fixed-width names and recognises such names and numbered endings by
 * their form. Both timestampName overloads obtain an optional date and hand it to formatted, which
 * turns a missing one into an empty string; the two stem functions look at text only.
 */
#include "convert/naming.h"

#include <cstdint>
#include <cstdio>

#include "os/filesystem.h"

namespace pelliwick {

namespace {

std::string formatted(const std::optional<DosDateTime>& date) {
    if (!date) {
        return std::string();
    }
    char text[32];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d_%02d%02d%02d", date->month, date->day,
                  date->year, date->hour, date->minute, date->second);
    return text;
}

}  // namespace

std::string timestampName(const std::string& path, const Clock& clock) {
    return formatted(fileDate(path, clock));
}

std::string timestampName(std::int64_t modifiedUtcSeconds, const Clock& clock) {
    return formatted(toDosDateTime(modifiedUtcSeconds, clock.utcOffsetSecondsNow()));
}

bool isTimestampStem(std::string_view stem) {
    constexpr std::string_view kShape = "00-00-0000_000000";  // as timestampName writes it
    if (stem.size() != kShape.size()) {
        return false;
    }
    for (std::size_t i = 0; i < stem.size(); ++i) {
        const bool digit = stem[i] >= '0' && stem[i] <= '9';
        // A 0 in the shape stands for any digit, other characters for themselves. The values are
        // not checked: 99-99-9999_999999 passes.
        if (kShape[i] == '0' ? !digit : stem[i] != kShape[i]) {
            return false;
        }
    }
    return true;
}

std::string_view unnumberedStem(std::string_view stem) {
    const std::size_t mark = stem.rfind('_');
    // The ending must be digits up to the end with no leading zero: shot_12 gives shot, while
    // shot_07 and shot_ come back whole.
    if (mark == std::string_view::npos || mark + 1 == stem.size() || stem[mark + 1] == '0' ||
        stem.find_first_not_of("0123456789", mark + 1) != std::string_view::npos) {
        return stem;
    }
    return stem.substr(0, mark);
}

}  // namespace pelliwick
