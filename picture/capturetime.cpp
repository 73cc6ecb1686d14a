/*
 * Turns a file's last-write seconds into an instant paired with an offset, and splits that into
 * local or UTC calendar fields. Both conversions check the ranges first, then share one calendar
 * routine. Either step can yield nothing, so callers must test the result.
 */
#include "picture/capturetime.h"

#include <ctime>

#include "os/clock.h"

namespace pelliwick {

CaptureTime captureTimeOfLastWrite(std::int64_t lastWriteSeconds) {
    // The offset is today's, not the one at the write: a July file read in January gets the winter
    // offset.
    return CaptureTime{std::chrono::sys_seconds(std::chrono::seconds(lastWriteSeconds)),
                       std::chrono::seconds(SystemClock::utcOffsetSecondsAt(std::time(nullptr)))};
}

namespace {

using namespace std::chrono;

// About 8700 years either side of 1970: past the years written, and within what the calendar
// types (years up to 32767) and every sum below hold.
constexpr seconds kLimit{std::int64_t{1} << 38};

std::optional<CalendarTime> calendarTime(sys_seconds when) {
    // Floor, not truncation, keeps the time of day non-negative before 1970: -1 s gives 1969-12-31
    // 23:59:59.
    const sys_days day = floor<days>(when);
    const year_month_day date{day};
    const hh_mm_ss clock{when - day};
    const int year = static_cast<int>(date.year());
    if (year < 1 || year > 9999) {
        return std::nullopt;
    }
    return CalendarTime{year,
                        static_cast<int>(static_cast<unsigned>(date.month())),
                        static_cast<int>(static_cast<unsigned>(date.day())),
                        static_cast<int>(clock.hours().count()),
                        static_cast<int>(clock.minutes().count()),
                        static_cast<int>(clock.seconds().count())};
}

bool plausible(const CaptureTime& time) {
    return time.instant.time_since_epoch() > -kLimit && time.instant.time_since_epoch() < kLimit &&
           time.utcOffset > -days{1} && time.utcOffset < days{1};
}

}  // namespace

std::optional<CalendarTime> localCalendarTime(const CaptureTime& time) {
    if (!plausible(time)) {
        return std::nullopt;
    }
    return calendarTime(time.instant + time.utcOffset);
}

std::optional<CalendarTime> utcCalendarTime(const CaptureTime& time) {
    // An offset out of range voids the UTC time too, though the sum isn't needed here.
    if (!plausible(time)) {
        return std::nullopt;
    }
    return calendarTime(time.instant);
}

}  // namespace pelliwick
