// What pelliwick-convert prints of names and of each screenshot's outcome, and how it counts them.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "cli/printable.h"
#include "cli/report.h"

namespace pelliwick::cli {
namespace {

// Whatever a name holds, what is printed is plain text, and two names never print alike.
TEST(Printable, EscapesWhatATerminalWouldObeyAndEveryBackslash) {
    // The tab row and the row after it show why backslashes are doubled: a real tab prints as
    // \x09, so a name that already holds those four characters must print as \\x09 to stay
    // distinct. Valid UTF-8 passes through, no-break space included, but the well-formed pair c2
    // 9b is a C1 control and is escaped byte by byte, as are stray or cut-off sequences.
    const struct {
        std::string name;
        std::string shown;
    } cases[] = {
        {"Shot0001.bmp", "Shot0001.bmp"},
        {"UT\ttab", "UT\\x09tab"},
        {"UT\\x09tab", "UT\\\\x09tab"},
        {"C:\\UT2003\\", "C:\\\\UT2003\\\\"},
        {"\033]0;owned\007", "\\x1b]0;owned\\x07"},
        {"del\x7f", "del\\x7f"},
        {"c1\xc2\x9b", "c1\\xc2\\x9b"},
        {"bad\xff\xe9", "bad\\xff\\xe9"},
        {"cut\xe2\x82", "cut\\xe2\\x82"},
        {"\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xae",
         "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xae"},
        {"nbsp\xc2\xa0", "nbsp\xc2\xa0"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(printable(c.name), c.shown) << c.shown;
    }
}

// The suffix is appended to the whole source, so "/g/Shot1.bmp" gets the target
// "/g/Shot1.bmp.jpg". An errorNumber of 0 stands for no system error.
ScreenshotOutcome outcome(const std::string& source, ScreenshotResult result,
                          std::string error = "", int errorNumber = 0) {
    ScreenshotOutcome o;
    o.source = source;
    o.target = source + ".jpg";
    o.result = result;
    o.error = std::move(error);
    o.errorNumber = errorNumber;
    return o;
}

TEST(OutcomeReason, EndsWithTheSystemsReasonOnce) {
    // Taken from strerror rather than spelled out, since the wording varies with the locale, and
    // copied because a later strerror call may overwrite its buffer.
    const std::string denied = std::strerror(EACCES);
    // The second row's error already ends with the system's reason, so nothing is added; the last
    // has error number 0 and stays as it is.
    const struct {
        ScreenshotOutcome outcome;
        std::string reason;
    } cases[] = {
        {outcome("a", ScreenshotResult::Failed, "Cannot create file /d/a.jpg", EACCES),
         "Cannot create file /d/a.jpg: " + denied},
        {outcome("a", ScreenshotResult::Kept, "Cannot delete /g/a: " + denied, EACCES),
         "Cannot delete /g/a: " + denied},
        {outcome("a", ScreenshotResult::Failed, "Stream write error", ENOSPC),
         "Stream write error: " + std::string(std::strerror(ENOSPC))},
        {outcome("a", ScreenshotResult::Failed, "Bitmap image is not valid"),
         "Bitmap image is not valid"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fullReason(c.outcome), c.reason);
    }
}

// The last word said of a screenshot is what it counts as; one whose result is in place is gone,
// so the next under its name is another.
TEST(ScreenshotTally, EachScreenshotCountsOnceByItsLastWord) {
    const std::string writing = "It is still being written (shorter than its header says)";
    ScreenshotTally tally;
    tally.count(outcome("/g/Shot1.bmp", ScreenshotResult::Kept, writing));
    tally.count(outcome("/g/Shot1.bmp", ScreenshotResult::Kept, writing));
    // Replaces the two kept outcomes above, so Shot1 stands at one converted and none kept.
    tally.count(outcome("/g/Shot1.bmp", ScreenshotResult::Converted));
    tally.count(outcome("/g/Shot2.bmp", ScreenshotResult::Failed, "Stream write error", ENOSPC));
    tally.count(outcome("/g/Shot2.bmp", ScreenshotResult::Converted));
    // Shot1 was already converted, so this is a new screenshot under a reused name; a tally with
    // one entry per name would end at 2 converted.
    tally.count(outcome("/g/Shot1.bmp", ScreenshotResult::Converted));
    tally.count(outcome("/g/Shot3.bmp", ScreenshotResult::Kept, writing));
    tally.count(outcome("/g/Shot4.bmp", ScreenshotResult::Failed, "Bitmap image is not valid"));
    tally.count(outcome("/g/Shot4.bmp", ScreenshotResult::Failed, "Bitmap image is not valid"));
    tally.count(outcome("/g/Shot5.bmp", ScreenshotResult::Moved));
    const RunSummary summary = tally.summary();
    // Ten calls leave six screenshots: Shot1 twice and Shot2 converted, Shot5 moved, Shot4 failed
    // once despite its repeat, and Shot3 kept.
    EXPECT_EQ(summary.text(), "3 converted, 1 moved, 1 failed, 1 kept.");

    // Both the Kept result and the message are needed: the same text on a failure does not count
    // as waiting, nor does another reason for keeping.
    EXPECT_TRUE(isStillBeingWritten(outcome("a", ScreenshotResult::Kept, writing)));
    EXPECT_FALSE(isStillBeingWritten(outcome("a", ScreenshotResult::Failed, writing)));
    EXPECT_FALSE(isStillBeingWritten(
        outcome("a", ScreenshotResult::Kept, "It changed while it was converted")));
}

}  // namespace
}  // namespace pelliwick::cli
