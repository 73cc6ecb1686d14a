// What pelliwick-convert says of each screenshot's outcome.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "cli/report.h"

namespace pelliwick::cli {
namespace {

BitmapOutcome outcome(const std::string& source, BitmapResult result, std::string error = "",
                      int errorNumber = 0) {
    BitmapOutcome o;
    o.source = source;
    o.target = source + ".jpg";
    o.result = result;
    o.error = std::move(error);
    o.errorNumber = errorNumber;
    return o;
}

TEST(OutcomeReason, EndsWithTheSystemsReasonOnce) {
    const std::string denied = std::strerror(EACCES);
    const struct {
        BitmapOutcome outcome;
        std::string reason;
    } cases[] = {
        {outcome("a", BitmapResult::Failed, "Cannot create file /d/a.jpg", EACCES),
         "Cannot create file /d/a.jpg: " + denied},
        {outcome("a", BitmapResult::Kept, "Cannot delete /g/a: " + denied, EACCES),
         "Cannot delete /g/a: " + denied},
        {outcome("a", BitmapResult::Failed, "Stream write error", ENOSPC),
         "Stream write error: " + std::string(std::strerror(ENOSPC))},
        {outcome("a", BitmapResult::Failed, "Bitmap image is not valid"),
         "Bitmap image is not valid"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(reasonOf(c.outcome), c.reason);
    }
}

}  // namespace
}  // namespace pelliwick::cli
