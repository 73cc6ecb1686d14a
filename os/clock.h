// File dates and the clock they are read by: a file's last-write time as Windows shows it, in the
// local time of the moment it is read.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace pelliwick {

// A local date and time in the MS-DOS form: years 1980..2107, seconds in two-second steps.
struct DosDateTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    bool operator==(const DosDateTime&) const = default;
};

// "Now" as far as file dates are concerned: the offset from UTC in force at this moment.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::int64_t utcOffsetSecondsNow() const = 0;
};

// The host's clock and time zone (TZ, else the system's zone).
class SystemClock : public Clock {
public:
    std::int64_t utcOffsetSecondsNow() const override;
    // The offset of the host's zone at a given UTC time (seconds since 1970).
    static std::int64_t utcOffsetSecondsAt(std::int64_t utcSeconds);
};

// Converts a UTC time (seconds since 1970) with the given offset to the DOS form, going down to
// the even second; nothing outside 1980..2107.
std::optional<DosDateTime> toDosDateTime(std::int64_t utcSeconds, std::int64_t offsetSeconds);

// The file date of a file (not a folder): its last-write time with the offset in force now.
// Nothing for a folder, a missing path, or a date outside the DOS range. Never fails.
std::optional<DosDateTime> fileDate(std::string_view path, const Clock& clock = SystemClock());

}  // namespace pelliwick
