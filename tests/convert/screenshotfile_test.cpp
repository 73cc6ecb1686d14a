// When a screenshot counts as still being written.
#include "convert/screenshotfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <string>

#include "os/folder.h"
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
        // A writer that closes the file between pieces may pause a while without losing the rest.
        {"first half, left two minutes ago", whole.substr(0, whole.size() / 2), now - 120, true},
        {"first half, left an hour ago", whole.substr(0, whole.size() / 2), now - 3600, false},
        {"empty, just created", "", now, true},
        {"a few header bytes", "BM\x4e", now, true},
        {"empty, an hour old", "", now - 3600, false},
        {"not a bitmap's header", "BM not a bitmap at all", now, false},
        {"short and not a bitmap", "GIF8", now, false},
    };
    TempDir dir;
    const Folder folder(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / "shot.bmp";
        writeFile(path, c.content);
        test::setModificationTime(path, c.modified);
        const OpenedScreenshot shot = openScreenshot(folder, "shot.bmp");
        ASSERT_TRUE(shot.fd);
        EXPECT_EQ(!shot.stillBeingWritten.empty(), c.stillBeingWritten) << shot.stillBeingWritten;
        // Looked at again once it has stayed unchanged long enough to be taken as it stands.
        EXPECT_EQ(shot.lookAgainAt, c.stillBeingWritten ? c.modified + kQuietSeconds : 0);
    }

    // A last-write time a day ahead was set, not written: it waits from its last change, and is
    // converted as it stands once that is ten minutes past.
    const std::string ahead = dir / "ahead.bmp";
    writeFile(ahead, whole.substr(0, whole.size() / 2));
    test::setModificationTime(ahead, now + 86400);
    struct stat status {};
    ASSERT_EQ(stat(ahead.c_str(), &status), 0);
    const std::time_t touched = status.st_ctim.tv_sec;
    EXPECT_EQ(openScreenshot(folder, "ahead.bmp", touched).lookAgainAt, touched + kQuietSeconds);
    EXPECT_EQ(openScreenshot(folder, "ahead.bmp", touched + kQuietSeconds).stillBeingWritten, "");

    // Held open by its writer, whatever it holds so far.
    const std::string path = dir / "held.bmp";
    writeFile(path, whole);
    const int writer = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    EXPECT_NE(openScreenshot(folder, "held.bmp").stillBeingWritten.find("holds it open"),
              std::string::npos);
    close(writer);
    EXPECT_EQ(openScreenshot(folder, "held.bmp").stillBeingWritten, "");
    EXPECT_FALSE(openScreenshot(folder, "missing.bmp").fd);

    // Short of its whole and held open by anything, however long ago it changed, it waits.
    const std::string cut = dir / "cut.bmp";
    writeFile(cut, whole.substr(0, whole.size() / 2));
    test::setModificationTime(cut, now - 3600);
    const int reader = open(cut.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    EXPECT_NE(openScreenshot(folder, "cut.bmp").stillBeingWritten.find("holds it open"),
              std::string::npos);
    close(reader);
    EXPECT_EQ(openScreenshot(folder, "cut.bmp").stillBeingWritten, "");
}

}  // namespace
}  // namespace pelliwick
