// When a screenshot counts as still being written, and when the file at its name is no longer
// the one that was read.
#include "convert/screenshotfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <string>

#include "support/bitmapbuilder.h"
#include "support/files.h"
#include "support/tempdir.h"

namespace pelliwick {
namespace {

using test::TempDir;
using test::writeFile;

TEST(OpenScreenshot, StillBeingWrittenByItsHeaderAndAge) {
    const std::string whole = test::tinyBitmap(4, 4);
    const std::time_t now = std::time(nullptr);
    struct Case {
        const char* name;
        std::string content;
        std::time_t modified;
        bool stillBeingWritten;
    } const cases[] = {
        {"whole", whole, now, false},
        {"first half, just written", whole.substr(0, whole.size() / 2), now, true},
        {"first half, left an hour ago", whole.substr(0, whole.size() / 2), now - 3600, false},
        {"empty, just created", "", now, true},
        {"a few header bytes", "BM\x4e", now, true},
        {"empty, an hour old", "", now - 3600, false},
        {"not a bitmap's header", "BM not a bitmap at all", now, false},
        {"short and not a bitmap", "GIF8", now, false},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / "shot.bmp";
        writeFile(path, c.content);
        test::setModificationTime(path, c.modified);
        const OpenedScreenshot shot = openScreenshot(path);
        ASSERT_TRUE(shot.fd);
        EXPECT_EQ(!shot.stillBeingWritten.empty(), c.stillBeingWritten) << shot.stillBeingWritten;
    }

    // Held open by its writer, whatever it holds so far.
    const std::string path = dir / "held.bmp";
    writeFile(path, whole);
    const int writer = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    EXPECT_NE(openScreenshot(path).stillBeingWritten.find("holds it open"), std::string::npos);
    close(writer);
    EXPECT_EQ(openScreenshot(path).stillBeingWritten, "");
    EXPECT_FALSE(openScreenshot(dir / "missing.bmp").fd);
}

TEST(StillTheSameFile, ANewFileOrMoreBytesUnderTheNameIsAnother) {
    TempDir dir;
    const std::string path = dir / "shot.bmp";
    writeFile(path, test::tinyBitmap());
    const OpenedScreenshot shot = openScreenshot(path);
    ASSERT_TRUE(shot.fd);
    EXPECT_TRUE(stillTheSameFile(path, shot.status));

    writeFile(dir / "new.bmp", test::tinyBitmap());
    ASSERT_EQ(rename((dir / "new.bmp").c_str(), path.c_str()), 0);
    EXPECT_FALSE(stillTheSameFile(path, shot.status));

    const OpenedScreenshot second = openScreenshot(path);
    const int appender = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_EQ(write(appender, "more", 4), 4);
    close(appender);
    EXPECT_FALSE(stillTheSameFile(path, second.status));
    unlink(path.c_str());
    EXPECT_FALSE(stillTheSameFile(path, second.status));
}

}  // namespace
}  // namespace pelliwick
