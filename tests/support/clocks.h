// A clock whose distance from UTC is fixed by the test, so local times do not depend on the
// machine's time zone.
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

}  // namespace pelliwick::test
