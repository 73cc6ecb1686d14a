#include "os/clock.h"

#include <sys/stat.h>

#include <ctime>

#include "os/filesystem.h"

namespace pelliwick {

namespace {

// C++ division cuts toward zero, which would put times before 1970 on the wrong day: -1 / 86400 is
// 0, while this gives -1.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Civil date from days since 1970-01-01 (proleptic Gregorian calendar).
void civilFromDays(std::int64_t days, std::int64_t& year, int& month, int& day) {
    // Counts from 1 March of year 0, so that a leap day ends its year. Day 0 becomes 719468: era
    // 4, yearOfEra 369, dayOfYear 306, mp 10, hence 1 January, and 369 + 1600 + 1 = 1970.
    days += 719468;
    const std::int64_t era = floorDiv(days, 146097);
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t mp = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

}  // namespace

std::int64_t SystemClock::utcOffsetSecondsAt(std::int64_t utcSeconds) {
    const std::time_t when = static_cast<std::time_t>(utcSeconds);
    std::tm local{};
    if (localtime_r(&when, &local) == nullptr) {
        return 0;
    }
    return local.tm_gmtoff;
}

std::int64_t SystemClock::utcOffsetSecondsNow() const {
    return utcOffsetSecondsAt(static_cast<std::int64_t>(std::time(nullptr)));
}

std::optional<DosDateTime> toDosDateTime(std::int64_t utcSeconds, std::int64_t offsetSeconds) {
    // Far beyond the DOS range either way; also keeps the sum below from overflowing.
    constexpr std::int64_t kLimit = std::int64_t{1} << 40;
    if (utcSeconds < -kLimit || utcSeconds > kLimit || offsetSeconds < -kLimit ||
        offsetSeconds > kLimit) {
        return std::nullopt;
    }
    // The offset goes in before the rounding, so it is the local second that comes out even: 7
    // becomes 6, -3 becomes -4.
    const std::int64_t local = floorDiv(utcSeconds + offsetSeconds, 2) * 2;
    const std::int64_t days = floorDiv(local, 86400);
    const std::int64_t secondOfDay = local - days * 86400;
    DosDateTime result;
    std::int64_t year = 0;
    civilFromDays(days, year, result.month, result.day);
    if (year < 1980 || year > 2107) {
        return std::nullopt;
    }
    result.year = static_cast<int>(year);
    result.hour = static_cast<int>(secondOfDay / 3600);
    result.minute = static_cast<int>(secondOfDay / 60 % 60);
    result.second = static_cast<int>(secondOfDay % 60);
    return result;
}

std::optional<DosDateTime> fileDate(std::string_view path, const Clock& clock) {
    if (path.empty()) {
        return std::nullopt;
    }
    struct stat st {};
    if (stat(resolvePath(path).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
        return std::nullopt;
    }
    // The fraction of the second is dropped: it can only take the time down to the even second.
    return toDosDateTime(static_cast<std::int64_t>(st.st_mtim.tv_sec), clock.utcOffsetSecondsNow());
}

}  // namespace pelliwick
