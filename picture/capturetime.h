// CaptureTime: when a screenshot was taken, as the encoders write it into its result. It is the
// instant (the screenshot's last-write time, UTC) with the offset from UTC of the local time it is
// to be shown in; the conversion run passes the offset its timestamp names use
// (Clock::utcOffsetSecondsNow()), so the time inside a result reads as its name does, but to the
// second where the name goes in two-second steps. EXIF keeps the local time and its offset; PNG's
// tIME is UTC by its definition and keeps the instant.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace pelliwick {

struct CaptureTime {
    std::chrono::sys_seconds instant;
    std::chrono::seconds utcOffset{0};  // local time = instant + utcOffset
};

// The capture time of a file last written at `lastWriteSeconds` (since 1970, UTC), read with the
// offset from UTC in force now, as the timestamp names read it: the time inside a result then reads
// as its name.
CaptureTime captureTimeOfLastWrite(std::int64_t lastWriteSeconds);

// A date and time of the (proleptic Gregorian) calendar.
struct CalendarTime {
    int year = 0;
    int month = 0;  // 1..12
    int day = 0;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    bool operator==(const CalendarTime&) const = default;
};

// The local time of the capture, and the UTC time. Nothing when it falls outside the years 1 to
// 9999 that EXIF can write, or when the offset is a day or more: such a time is left out of the
// result rather than written wrong.
std::optional<CalendarTime> localCalendarTime(const CaptureTime& time);
std::optional<CalendarTime> utcCalendarTime(const CaptureTime& time);

}  // namespace pelliwick
