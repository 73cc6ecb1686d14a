// Clocks for the tests: one whose distance from UTC is fixed by the test, so local times do not
// depend on the machine's time zone, and local times read as the machine's own clock reads them.
#pragma once

#include <cstdint>

#include "os/clock.h"

namespace pelliwick::test {

class FixedOffsetClock : public Clock {
public:
    explicit FixedOffsetClock(std::int64_t offset) : m_offset(offset) {}
    std::int64_t utcOffsetSecondsNow() const override { return m_offset; }

private:
    std::int64_t m_offset;
};

// 4 July 2003, 15:30:22, as a local wall-clock time read as if it were UTC.
inline constexpr std::int64_t kJuly2003Local = 1057332622;

// UTC seconds of a local wall-clock time as the run will read it (the offset in force now).
inline std::int64_t utcForLocal(std::int64_t localAsIfUtc) {
    return localAsIfUtc - SystemClock().utcOffsetSecondsNow();
}

}  // namespace pelliwick::test
