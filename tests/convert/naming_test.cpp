/*
 * Checks the timestamp name made from a file's last-write time: local time in DOS steps of two
 * seconds, or an empty string when no such name can be given. One file is re-dated for each case.
 */
#include "convert/naming.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <vector>

#include "os/folder.h"
#include "support/clocks.h"
#include "support/files.h"
#include "support/tempdir.h"

namespace pelliwick {
namespace {

using test::FixedOffsetClock;
using test::TempDir;
using test::writeFile;

TEST(timestampName, FormatsTheLocalDosTime) {
    TempDir dir;
    const std::string file = dir / "Shot0001.bmp";
    writeFile(file, "");
    struct Case {
        std::int64_t utc;
        std::int64_t offset;
        const char* expected;
    } const cases[] = {
        {1057332622, 0, "07-04-2003_153022"},
        {1057332623, 0, "07-04-2003_153022"},  // the same two-second step
        {1057325422, 7200, "07-04-2003_153022"},
        {1040807108, 0, "12-25-2002_090508"},
        {1072915200, 0, "01-01-2004_000000"},
        {1072915199, 0, "12-31-2003_235958"},
        {315532799, 0, ""},   // before 1980
        {4354819200, 0, ""},  // after 2107
    };
    // The path is asked for in capitals while the file on disk is "Shot0001.bmp", so the lookup
    // must ignore case.
    for (const Case& c : cases) {
        test::setModificationTime(file, c.utc);
        EXPECT_EQ(timestampName(dir / "SHOT0001.BMP", FixedOffsetClock(c.offset)), c.expected)
            << c.utc;
    }
    // A folder exists and has a time, yet gets no name, just like a missing file.
    std::filesystem::create_directories(dir / "folder.bmp");
    EXPECT_EQ(timestampName(dir / "folder.bmp", FixedOffsetClock(0)), "");
    EXPECT_EQ(timestampName(dir / "missing.bmp", FixedOffsetClock(0)), "");
}

}  // namespace
}  // namespace pelliwick
