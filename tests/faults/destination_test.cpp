// Faults at the result's side: the disk filling up while a JPEG or a moved bitmap is written, a
// read-only destination or game folder, and moves across file systems. In each, no bitmap is lost
// or changed, nothing is written over, and no broken result is left behind.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "base/exceptions.h"
#include "faults/faultsupport.h"
#include "os/fileops.h"
#include "picture/pictureconverter.h"

namespace pelliwick::test {
namespace {

// Builds a game folder with generated bitmaps, points the conversion at a destination that fails
// in a chosen way, and compares both folders with what was laid down. One test calls
// PictureConverter directly; the others fill in a FakeWindow's choices and pass it to runOver,
// which returns one outcome per screenshot. The bitmap() helper writes a source and records its
// bytes in originals, and expectNoBitmapLost() later checks the outcomes against that record.
// Bitmaps therefore have to be laid through bitmap() before a run whose outcomes go to that check.
class DestinationFaults : public ::testing::Test {
protected:
    // The run looks for bitmaps in the game folder's system/ subfolder, so it has to exist before
    // bitmap() writes there. A fatal failure here keeps the test body from running.
    void SetUp() override { ASSERT_EQ(mkdir((game / "system").c_str(), 0755), 0); }

    // Calling this again with the same name replaces both the file and its record, which lets the
    // loops below lay the same names afresh for each mode.
    std::string bitmap(const std::string& name, const std::string& content) {
        const std::string path = game / ("system/" + name);
        writeFile(path, content);
        originals[path] = content;
        return path;
    }
    // Every bitmap is either where it was, unchanged, or its result is in place.
    void expectNoBitmapLost(const std::vector<ScreenshotOutcome>& outcomes) {
        for (const ScreenshotOutcome& outcome : outcomes) {
            SCOPED_TRACE(outcome.source);
            if (outcome.result == ScreenshotResult::Failed ||
                outcome.result == ScreenshotResult::Kept) {
                // A source that bitmap() never recorded would be compared with an empty string,
                // because operator[] inserts one for a missing key.
                EXPECT_EQ(readFile(outcome.source), originals[outcome.source]);
            } else if (outcome.result == ScreenshotResult::Moved) {
                EXPECT_EQ(readFile(outcome.target), originals[outcome.source]);
            } else {
                // JPEG is lossy, so the bytes cannot be compared with the bitmap's; a result
                // counts as complete when djpeg can decode it.
                EXPECT_TRUE(djpeg(outcome.target).has_value());
            }
        }
    }

    TempDir game;
    // Keyed by the full path, which has to match outcome.source exactly.
    std::map<std::string, std::string> originals;
};

TEST_F(DestinationFaults, ConverterOnAFullDiskLeavesNoPartialJpeg) {
    SmallFileSystem disk("64k");
    MOUNT_OR_SKIP(disk);
    // A neighbour that must survive: cleaning up after the failed write may remove only the
    // converter's own file.
    writeFile(disk / "older.jpg", "a user's file");
    const std::string source =
        bitmap("shot0001.bmp", noiseBitmap(300, 300, 1));  // a JPEG above 64 KB
    PictureConverter converter;
    try {
        converter.convertFile(source, disk / "shot0001.jpg");
        // Reached only when convertFile throws nothing. An exception other than EWriteError leaves
        // the test body and fails the test as well.
        FAIL() << "a JPEG larger than the disk was written";
    } catch (const EWriteError& error) {
        EXPECT_STREQ(error.what(), "Stream write error");
    }
    EXPECT_FALSE(exists(disk / "shot0001.jpg"));
    EXPECT_EQ(readFile(disk / "older.jpg"), "a user's file");
    EXPECT_EQ(readFile(source), originals[source]);
}

TEST_F(DestinationFaults, RunIntoAFullDiskKeepsWhatDoesNotFit) {
    SmallFileSystem disk("64k");
    MOUNT_OR_SKIP(disk);
    for (const int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        // Results of mode 1 would otherwise take up space in mode 2's round and upset the count of
        // two files at the end.
        for (const std::string& name : listMatching(disk.path(), "*")) {
            std::filesystem::remove_all(disk / name);
        }
        // The large one cannot fit (a noise picture's JPEG is about as large as its bitmap); the
        // small ones around it can.
        bitmap("shot0001.bmp", noiseBitmap(20, 20, 2));
        bitmap("shot0002.bmp", noiseBitmap(300, 300, 3));
        bitmap("shot0003.bmp", noiseBitmap(20, 20, 4));
        FakeWindow host;
        host.choices.gameDirectory = game.path();
        host.choices.destination = disk.path();
        host.choices.mode = conversionModeAt(mode);
        const auto outcomes = runOver(host);
        ASSERT_EQ(outcomes.size(), 3u);
        expectNoBitmapLost(outcomes);
        // For shot0002 the source must exist and the target must not; for shot0001 and shot0003 it
        // is the reverse. One picture that does not fit must not stop the others.
        for (const ScreenshotOutcome& outcome : outcomes) {
            const bool large = outcome.source.ends_with("shot0002.bmp");
            EXPECT_EQ(exists(outcome.source), large) << outcome.source;
            EXPECT_EQ(exists(outcome.target), !large) << outcome.target;
        }
        // Nothing half written stands in the destination.
        EXPECT_EQ(listMatching(disk.path(), "*").size(), 2u);
    }
}

TEST_F(DestinationFaults, ReadOnlyDestinationKeepsEveryBitmap) {
    SmallFileSystem disk("1m");
    MOUNT_OR_SKIP(disk);
    writeFile(disk / "shot0001.jpg", "already here");
    // The existing file has to be written first, since the remount refuses writes from then on.
    ASSERT_TRUE(disk.makeReadOnly());
    for (const int mode : {1, 2}) {
        for (const bool rename : {false, true}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " rename " << rename);
            bitmap("shot0001.bmp", noiseBitmap(8, 8, 5));
            bitmap("shot0002.bmp", noiseBitmap(9, 9, 6));
            FakeWindow host;
            host.choices.gameDirectory = game.path();
            host.choices.destination = disk.path();
            host.choices.mode = conversionModeAt(mode);
            host.choices.rename = rename;
            const auto outcomes = runOver(host);
            ASSERT_EQ(outcomes.size(), 2u);
            expectNoBitmapLost(outcomes);
            for (const ScreenshotOutcome& outcome : outcomes) {
                EXPECT_NE(outcome.result, ScreenshotResult::Converted);
                EXPECT_NE(outcome.result, ScreenshotResult::Moved);
                // A bitmap that stays behind must come with a reason to show the user.
                EXPECT_FALSE(outcome.error.empty());
            }
            // Comparing names and contents together catches a stray new file as well as a change
            // to the one already there.
            EXPECT_EQ(snapshot(disk.path()),
                      (std::map<std::string, std::string>{{"shot0001.jpg", "already here"}}));
        }
    }
}

TEST_F(DestinationFaults, ReadOnlyGameFolderKeepsTheBitmapsBesideTheirResults) {
    SmallFileSystem disk("1m");
    MOUNT_OR_SKIP(disk);
    ASSERT_EQ(mkdir((disk / "system").c_str(), 0755), 0);
    // Kept in a local because bitmap() writes under game, not on the mounted disk; originals has
    // no entry for this file, so the checks below compare with content directly.
    const std::string content = noiseBitmap(8, 8, 7);
    writeFile(disk / "system/shot0001.bmp", content);
    ASSERT_TRUE(disk.makeReadOnly());
    for (const int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        // A fresh folder for each mode, so that the JPEG from mode 1 is not found when mode 2 is
        // checked.
        TempDir destination;
        FakeWindow host;
        host.choices.gameDirectory = disk.path();
        host.choices.destination = destination.path();
        host.choices.mode = conversionModeAt(mode);
        const auto outcomes = runOver(host);
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_EQ(readFile(disk / "system/shot0001.bmp"), content);
        // A result in place is not enough for success: while the bitmap cannot be removed, the
        // outcome must not claim it was converted or moved.
        EXPECT_NE(outcomes[0].result, ScreenshotResult::Converted);
        EXPECT_NE(outcomes[0].result, ScreenshotResult::Moved);
        // Mode 1 writes its JPEG and mode 2 its copy (a move to another file system), but the
        // bitmap cannot be deleted and stays beside its result; mode 0 can do nothing.
        EXPECT_EQ(exists(destination / "shot0001.jpg"), mode == 1);
        if (mode == 2) {
            EXPECT_EQ(readFile(destination / "shot0001.bmp"), content);
        }
        // The single entry is the bitmap itself, so no result or temporary file was added beside
        // it.
        EXPECT_EQ(listMatching(disk / "system/", "*").size(), 1u);
    }
}

TEST_F(DestinationFaults, MoveAcrossFileSystemsKeepsBytesAndTimeAndNumbersAroundTakenNames) {
    if (!folderExists("/dev/shm") || access("/dev/shm", W_OK) != 0) {
        GTEST_SKIP() << "no /dev/shm";
    }
    TempDir elsewhere("/dev/shm");
    // Within one file system a plain rename could do the move, and the copying this test is about
    // would not be exercised.
    if (onOneFileSystem(game.path(), elsewhere.path())) {
        GTEST_SKIP() << "/dev/shm and /tmp are one file system here";
    }
    writeFile(elsewhere / "shot0001.bmp", "a user's file");
    const std::string first = bitmap("shot0001.bmp", noiseBitmap(30, 30, 8));
    const std::string second = bitmap("shot0002.bmp", noiseBitmap(31, 31, 9));
    // Set after the write, which itself updates the modification time. The copy has to be given
    // this time explicitly, or it would carry the time of the run.
    setModificationTime(first, 1057332622);
    FakeWindow host;
    host.choices.gameDirectory = game.path();
    host.choices.destination = elsewhere.path();
    host.choices.mode = conversionModeAt(2);
    const auto outcomes = runOver(host);
    ASSERT_EQ(outcomes.size(), 2u);
    expectNoBitmapLost(outcomes);
    EXPECT_EQ(readFile(elsewhere / "shot0001.bmp"), "a user's file");
    // The name shot0001.bmp is taken, so the moved bitmap becomes shot0001_1.bmp; shot0002.bmp is
    // free and keeps its name.
    EXPECT_EQ(readFile(elsewhere / "shot0001_1.bmp"), originals[first]);
    EXPECT_EQ(modificationTime(elsewhere / "shot0001_1.bmp"), 1057332622);
    EXPECT_EQ(readFile(elsewhere / "shot0002.bmp"), originals[second]);
    // Both sources must be gone, which tells a finished move from a copy.
    EXPECT_FALSE(exists(first));
    EXPECT_FALSE(exists(second));
}

}  // namespace
}  // namespace pelliwick::test
