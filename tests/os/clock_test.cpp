/*
 * Checks how a moment in UTC seconds becomes a local DOS date and time, which offset the system
 * clock reports under daylight saving, and how both combine into a file's date. Offsets are
 * seconds east of UTC and are handed in, directly or through a fixed clock, so the results don't
 * depend on the machine's zone. Only the SystemClock test changes the process's TZ, and it puts it
 * back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "os/clock.h"
#include "support/clocks.h"
#include "support/files.h"
#include "support/tempdir.h"

namespace pelliwick {
namespace {

using test::FixedOffsetClock;
using test::TempDir;

// 4 July 2003, 15:30:22 UTC.
constexpr std::int64_t kJuly2003 = 1057332622;

// The DOS form counts years from 1980 in seven bits, so it ends at 1980 + 127 = 2107, and it
// stores seconds in steps of two. The huge values at the end must give nothing instead of wrapping
// round into a valid year.
TEST(DosDateTime, ReducesToTheDosForm) {
    struct Case {
        std::int64_t utc;
        std::int64_t offset;
        std::optional<DosDateTime> expected;
    } const cases[] = {
        {kJuly2003, 0, DosDateTime{2003, 7, 4, 15, 30, 22}},
        {kJuly2003 + 1, 0, DosDateTime{2003, 7, 4, 15, 30, 22}},  // odd second goes down
        {kJuly2003 - 2 * 3600, 2 * 3600, DosDateTime{2003, 7, 4, 15, 30, 22}},
        {1040807108, 0, DosDateTime{2002, 12, 25, 9, 5, 8}},
        {1072915200, 0, DosDateTime{2004, 1, 1, 0, 0, 0}},  // midnight is hour 0
        {1072915199, 0, DosDateTime{2003, 12, 31, 23, 59, 58}},
        {1072915199, -5 * 3600, DosDateTime{2003, 12, 31, 18, 59, 58}},
        {315532800, 0, DosDateTime{1980, 1, 1, 0, 0, 0}},        // first DOS moment
        {315532799, 0, std::nullopt},                            // 1979-12-31 23:59:59
        {315532800, -1, std::nullopt},                           // 1980 in UTC, 1979 locally
        {4354819199, 0, DosDateTime{2107, 12, 31, 23, 59, 58}},  // last DOS moment
        {4354819200, 0, std::nullopt},                           // 2108
        {-1, 0, std::nullopt},
        {std::int64_t{1} << 62, 0, std::nullopt},
        {0, std::int64_t{-1} << 62, std::nullopt},
        {951782400, 0, DosDateTime{2000, 2, 29, 0, 0, 0}},  // leap day of a century year
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toDosDateTime(c.utc, c.offset), c.expected) << c.utc << " " << c.offset;
    }
}

TEST(SystemClock, FollowsTheZonesDaylightSaving) {
    const char* saved = std::getenv("TZ");
    // Copied because setenv may invalidate the pointer that getenv returned.
    const std::string old = saved ? saved : "";
    // POSIX zone strings count west as positive, so CET-1 is one hour east of UTC. Summer time
    // runs from the last Sunday in March to the last Sunday in October.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    EXPECT_EQ(SystemClock::utcOffsetSecondsAt(1041379200), 3600);  // 1 January 2003
    EXPECT_EQ(SystemClock::utcOffsetSecondsAt(kJuly2003), 7200);
    // The answer depends on the day the test runs, so both offsets are accepted.
    const std::int64_t now = SystemClock().utcOffsetSecondsNow();
    EXPECT_TRUE(now == 3600 || now == 7200);
    // The checks above are EXPECTs, which carry on after a failure, so the zone is restored for
    // later tests either way.
    if (saved) {
        setenv("TZ", old.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

TEST(FileDate, UsesTheOffsetInForceNowNotAtTheFilesDate) {
    TempDir dir;
    test::writeFile(dir / "Shot.bmp", "");
    // Written at 10:00:00 in winter (UTC+1), so 09:00:00 UTC, with a fraction of a second.
    test::setModificationTime(dir / "Shot.bmp", 1041411600, 999999999);
    // The name differs in case from the stored one and is still found. 1041411600 + 3600 is
    // 10:00:00 local, and the fraction is dropped, not rounded up.
    EXPECT_EQ(fileDate(dir / "shot.BMP", FixedOffsetClock(3600)),
              (DosDateTime{2003, 1, 1, 10, 0, 0}));
    // Read while summer time is in force: one hour later than the clock showed.
    EXPECT_EQ(fileDate(dir / "Shot.bmp", FixedOffsetClock(7200)),
              (DosDateTime{2003, 1, 1, 11, 0, 0}));
}

TEST(FileDate, NothingForFoldersMissingFilesAndOldDates) {
    TempDir dir;
    const FixedOffsetClock utc(0);
    std::filesystem::create_directories(dir / "folder");
    EXPECT_EQ(fileDate(dir / "folder", utc), std::nullopt);
    EXPECT_EQ(fileDate(dir / "missing", utc), std::nullopt);
    EXPECT_EQ(fileDate("", utc), std::nullopt);
    test::writeFile(dir / "old.bmp", "");
    // The file exists, but its date lies one second before 1980 and has no DOS form.
    test::setModificationTime(dir / "old.bmp", 315532799);
    EXPECT_EQ(fileDate(dir / "old.bmp", utc), std::nullopt);
}

}  // namespace
}  // namespace pelliwick
