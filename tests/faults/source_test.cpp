// Faults at the bitmap's side: a bitmap that vanishes or turns into something else between the
// listing and its turn, and one that the game still holds open for writing (or is still growing)
// when the run reaches it. The run goes on, deletes nothing it has not safely replaced, and leaves
// no broken JPEG.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "base/exceptions.h"
#include "faults/faultsupport.h"
#include "picture/pictureconverter.h"

namespace pelliwick::test {
namespace {

// Each test plants bitmaps in a game folder of its own, lets runOver work on them through a fake
// window, and then compares the reported outcomes with what stands on the disk. Modes 0 and 1 are
// expected to convert and mode 2 to move, so many checks branch on the mode. The faults come
// either from a callback that swaps a file during the run or from two writer classes that leave a
// bitmap half done until finish() is called. The order there matters: run on the half file, finish
// it, then check that nothing was lost.
class SourceFaults : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(mkdir((game / "system").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((game / "shots").c_str(), 0755), 0);
    }
    std::string system(const std::string& name) const { return game / ("system/" + name); }
    FakeWindow host(int mode) const {
        FakeWindow h;
        h.choices.gameDirectory = game.path();
        h.choices.destination = game / "shots/";
        h.choices.mode = conversionModeAt(mode);
        return h;
    }
    // Every JPEG in the two result folders decodes completely.
    void expectNoBrokenJpeg() const {
        // Both folders are scanned, so the check need not know where a mode puts its JPEGs. It
        // also passes when there are none; tests that expect one must check that themselves.
        for (const std::string& folder : {game / "system/", game / "shots/"}) {
            for (const std::string& name : listMatching(folder, "*.jpg")) {
                EXPECT_TRUE(djpeg(folder + name).has_value()) << folder + name;
            }
        }
    }
    TempDir game;
};

TEST_F(SourceFaults, BitmapChangedBetweenListingAndItsTurn) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> change;
        bool kept;  // something still stands under the bitmap's name afterwards
    };
    // The replacements unlink first because mkdir, symlink and mkfifo fail on a name that is
    // taken. The cut to 20 bytes ends 6 bytes into the info header, which follows the 14-byte file
    // header of a BMP.
    const Case cases[] = {
        {"vanishes", [](const std::string& p) { unlink(p.c_str()); }, false},
        {"becomes a folder",
         [](const std::string& p) {
             unlink(p.c_str());
             mkdir(p.c_str(), 0755);
         },
         true},
        {"becomes a dangling link",
         [](const std::string& p) {
             unlink(p.c_str());
             symlink("/nonexistent/shot.bmp", p.c_str());
         },
         true},
        {"becomes a pipe",
         [](const std::string& p) {
             unlink(p.c_str());
             mkfifo(p.c_str(), 0644);
         },
         true},
        {"is cut inside its header", [](const std::string& p) { truncate(p.c_str(), 20); }, true},
    };
    for (const int mode : {0, 1, 2}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << ", mode " << mode);
            // All 15 combinations share one fixture, so each starts by emptying both folders. A
            // leftover folder or pipe under a bitmap's name would otherwise get in the way of
            // writeFile. remove_all takes folders too, and removes a link without following it.
            for (const std::string& folder : {game / "system/", game / "shots/"}) {
                for (const std::string& name : listMatching(folder, "*")) {
                    std::filesystem::remove_all(folder + name);
                }
            }
            writeFile(system("shot0001.bmp"), noiseBitmap(8, 8, 1));
            writeFile(system("shot0002.bmp"), noiseBitmap(8, 8, 2));
            writeFile(system("shot0003.bmp"), noiseBitmap(8, 8, 3));
            const std::vector<std::string> listed = findFiles(game / "system/shot*.bmp");
            ASSERT_EQ(listed.size(), 3u);
            // Picked by its place in the listing, not by name, so the test does not depend on the
            // order in which the names come.
            const std::string victim = listed[1];
            FakeWindow h = host(mode);
            const auto outcomes = runOver(h, [&] { c.change(victim); });
            ASSERT_EQ(outcomes.size(), 3u);
            for (const ScreenshotOutcome& outcome : outcomes) {
                if (outcome.source == victim) {
                    // A move need not read the picture, so in mode 2 a link, a pipe or a cut file
                    // may be moved like any other name. A conversion has to fail or keep it.
                    EXPECT_TRUE(outcome.result == ScreenshotResult::Failed ||
                                outcome.result == ScreenshotResult::Kept ||
                                (mode == 2 && outcome.result == ScreenshotResult::Moved));
                    if (mode != 2) {
                        // lstat looks at the name itself, so a dangling link counts as still
                        // standing; stat would follow it and report nothing there.
                        struct stat st {};
                        EXPECT_EQ(lstat(victim.c_str(), &st) == 0, c.kept);
                        EXPECT_FALSE(exists(outcome.target)) << "a broken JPEG was left";
                    }
                } else {
                    EXPECT_EQ(outcome.result,
                              mode == 2 ? ScreenshotResult::Moved : ScreenshotResult::Converted);
                }
            }
            expectNoBrokenJpeg();
        }
    }
}

// A writer that has put only the first part of a bitmap into the file and still holds it open,
// as a game does while it saves a screenshot.
class HalfWrittenBitmap {
public:
    HalfWrittenBitmap(const std::string& path, const std::string& content)
        : m_path(path), m_content(content) {
        // O_TRUNC lets a new round start over whatever an earlier one left under the name. The
        // descriptor stays open after the constructor, which is the state under test.
        m_fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const std::size_t half = content.size() / 2;
        EXPECT_EQ(write(m_fd, content.data(), half), static_cast<ssize_t>(half));
    }
    ~HalfWrittenBitmap() { finish(); }
    // Writes on from where the first half ended, as the descriptor keeps its position: 101 bytes
    // go out as 50, then 51. Setting m_fd to -1 makes a second call harmless, which the destructor
    // relies on after an explicit finish.
    void finish() {
        if (m_fd < 0) {
            return;
        }
        const std::size_t half = m_content.size() / 2;
        EXPECT_EQ(write(m_fd, m_content.data() + half, m_content.size() - half),
                  static_cast<ssize_t>(m_content.size() - half));
        close(m_fd);
        m_fd = -1;
    }

private:
    std::string m_path;
    std::string m_content;
    int m_fd = -1;
};

TEST_F(SourceFaults, ConverterRefusesABitmapHeldOpenForWriting) {
    const std::string content = noiseBitmap(64, 64, 4);
    HalfWrittenBitmap writer(system("shot0001.bmp"), content);
    PictureConverter converter;
    try {
        converter.convertFile(system("shot0001.bmp"), system("shot0001.jpg"));
        FAIL() << "a bitmap still being written was converted";
    } catch (const EFOpenError& error) {
        // The refusal counts as a failure to open the source, not as a bad picture, and the
        // message names the source.
        EXPECT_EQ(error.what(), "Cannot open file " + system("shot0001.bmp"));
    }
    EXPECT_FALSE(exists(system("shot0001.jpg")));
    writer.finish();
    // The same converter is used again, so this also shows that a refusal does not spoil it for
    // later files.
    converter.convertFile(system("shot0001.bmp"), system("shot0001.jpg"));
    EXPECT_TRUE(djpeg(system("shot0001.jpg")).has_value());
}

// A writer that opens the file afresh for each piece: between pieces nobody holds it open.
class PiecewiseBitmap {
public:
    PiecewiseBitmap(const std::string& path, const std::string& content)
        : m_path(path), m_content(content) {
        append(0, content.size() / 2);
    }
    // Call this once at most: unlike the other writer it has no guard, and a second call would
    // append the second half again.
    void finish() { append(m_content.size() / 2, m_content.size() - m_content.size() / 2); }

private:
    void append(std::size_t from, std::size_t count) {
        // O_APPEND puts the second piece behind the first although the file is opened anew.
        // Nothing truncates, so the name must be free when the object is made, or the old content
        // would stay in front.
        const int fd = open(m_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(write(fd, m_content.data() + from, count), static_cast<ssize_t>(count));
        close(fd);
    }
    std::string m_path;
    std::string m_content;
};

TEST_F(SourceFaults, RunLeavesABitmapStillBeingWrittenForTheNextRun) {
    const std::string content = noiseBitmap(64, 64, 5);
    struct Writer {
        const char* name;
        std::function<std::function<void()>(const std::string&)> start;  // gives its finish
    } const writers[] = {
        {"held open",
         [&](const std::string& path) {
             // The returned function shares ownership of the writer and so keeps its descriptor
             // open during the run. A local writer would be destroyed on return, and its
             // destructor would complete the bitmap too early.
             auto writer = std::make_shared<HalfWrittenBitmap>(path, content);
             return [writer] { writer->finish(); };
         }},
        {"reopened for each piece",
         [&](const std::string& path) {
             auto writer = std::make_shared<PiecewiseBitmap>(path, content);
             return [writer] { writer->finish(); };
         }},
    };
    for (const Writer& w : writers) {
        for (const int mode : {0, 1, 2}) {
            SCOPED_TRACE(std::string(w.name) + ", mode " + std::to_string(mode));
            const std::function<void()> finish = w.start(system("shot0001.bmp"));
            FakeWindow h = host(mode);
            auto outcomes = runOver(h);
            ASSERT_EQ(outcomes.size(), 1u);
            EXPECT_EQ(outcomes[0].result, ScreenshotResult::Kept);
            EXPECT_NE(outcomes[0].error.find("still being written"), std::string::npos)
                << outcomes[0].error;
            EXPECT_FALSE(exists(outcomes[0].target));
            finish();
            // Finishing first makes this check strict. Had the run moved or deleted the file, the
            // second half would have gone elsewhere or into a new file, and the content here would
            // not match.
            EXPECT_EQ(readFile(system("shot0001.bmp")), content);

            outcomes = runOver(h);
            ASSERT_EQ(outcomes.size(), 1u);
            if (mode == 2) {
                EXPECT_EQ(outcomes[0].result, ScreenshotResult::Moved);
                EXPECT_EQ(readFile(outcomes[0].target), content);
                // Removed so that the next round's check for an absent target cannot find this
                // one.
                unlink(outcomes[0].target.c_str());
                continue;
            }
            EXPECT_EQ(outcomes[0].result, ScreenshotResult::Converted);
            const auto picture = djpeg(outcomes[0].target);
            ASSERT_TRUE(picture.has_value());
            // The whole picture came through: its top rows, written last, are not the black of
            // missing data.
            int bright = 0;
            for (std::uint32_t x = 0; x < picture->width; ++x) {
                bright += picture->at(x, 0, 0) > 40 ? 1 : 0;
            }
            // The row is 64 pixels wide, so more than a quarter must be brighter than 40. A row of
            // missing data would count 0, while JPEG loss rules out comparing exact values.
            EXPECT_GT(bright, 16);
            unlink(outcomes[0].target.c_str());
        }
    }
}

TEST_F(SourceFaults, MoveAcrossFileSystemsLeavesABitmapStillBeingWritten) {
    TempDir elsewhere("/dev/shm");
    // A rename cannot cross file systems, so only with two of them does the move have to copy and
    // then delete.
    if (onOneFileSystem(game.path(), elsewhere.path())) {
        GTEST_SKIP() << "/dev/shm and /tmp are one file system here";
    }
    const std::string content = noiseBitmap(64, 64, 6);
    HalfWrittenBitmap writer(system("shot0001.bmp"), content);
    FakeWindow h = host(2);
    h.choices.destination = elsewhere.path();
    const auto outcomes = runOver(h);
    ASSERT_EQ(outcomes.size(), 1u);
    // Either Kept or Failed will do here; what matters is that no partial copy appears and the
    // source survives to be finished.
    EXPECT_NE(outcomes[0].result, ScreenshotResult::Moved);
    EXPECT_FALSE(exists(elsewhere / "shot0001.bmp"));
    writer.finish();
    EXPECT_EQ(readFile(system("shot0001.bmp")), content);
}

// A pipe named like a screenshot never blocks a move to another file system: the copy opens its
// source without waiting for a writer. The run happens in a child with a time limit, so a hang
// fails the test instead of the suite.
TEST_F(SourceFaults, PipeNamedLikeAScreenshotNeverBlocksAMoveAcross) {
    TempDir elsewhere("/dev/shm");
    if (onOneFileSystem(game.path(), elsewhere.path())) {
        GTEST_SKIP() << "/dev/shm and /tmp are one file system here";
    }
    ASSERT_EQ(mkfifo(system("shot0001.bmp").c_str(), 0600), 0);
    writeFile(system("shot0002.bmp"), noiseBitmap(8, 8, 7));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // SIGALRM ends a child that hangs, so the parent's waitpid returns and WIFEXITED is false.
        alarm(30);
        FakeWindow h = host(2);
        h.choices.destination = elsewhere.path();
        const auto outcomes = runOver(h);
        // _exit skips the destructors, so the child does not delete the folders that the parent
        // still checks. Its only report is the exit status: 0 if both names got an outcome.
        _exit(outcomes.size() == 2 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the run hung or crashed";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    struct stat st {};
    ASSERT_EQ(lstat(system("shot0001.bmp").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_FALSE(exists(elsewhere / "shot0001.bmp"));
    // The ordinary bitmap arrived whole, so the pipe did not stop the run from handling the other
    // file.
    EXPECT_EQ(readFile(elsewhere / "shot0002.bmp"), noiseBitmap(8, 8, 7));
}

}  // namespace
}  // namespace pelliwick::test
