// pelliwick-convert --watch as a real process: it prints a line per result as screenshots
// arrive, and TERM or Ctrl-C ends it with status 0 once the bitmap in hand is finished. The user
// unit installed with it is checked by systemd's own verifier where that is at hand.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "os/filesystem.h"
#include "support/bitmapbuilder.h"
#include "support/files.h"
#include "support/folderholder.h"
#include "support/jpegtools.h"
#include "support/runprogram.h"
#include "support/tempdir.h"

namespace pelliwick::test {
namespace {

// The program running with its standard output on a pipe the test reads line by line.
class WatchProcess {
public:
    explicit WatchProcess(const std::vector<std::string>& args,
                          const std::string& program = programPath()) {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) {
            return;
        }
        const int err =
            open((m_err / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        m_pid = startProgram(args, ends[1], err, program);
        close(err);
        close(ends[1]);
        m_out = ends[0];
    }
    ~WatchProcess() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            finish();
        }
        close(m_out);
    }

    // Reads until a line containing `text` came; false at the end of output, or after a minute
    // (a hang guard, not a measure).
    bool waitForLine(const std::string& text) {
        for (;;) {
            const std::size_t newline = m_pending.find('\n');
            if (newline != std::string::npos) {
                const std::string line = m_pending.substr(0, newline);
                m_pending.erase(0, newline + 1);
                lines.push_back(line);
                if (line.find(text) != std::string::npos) {
                    return true;
                }
                continue;
            }
            pollfd fd{m_out, POLLIN, 0};
            if (poll(&fd, 1, 60'000) <= 0) {
                return false;
            }
            char buffer[4096];
            const ssize_t got = read(m_out, buffer, sizeof buffer);
            if (got <= 0) {
                return false;
            }
            m_pending.append(buffer, static_cast<std::size_t>(got));
        }
    }
    void signal(int number) const { kill(m_pid, number); }
    // The exit status, or -1 when it did not exit on its own.
    int finish() {
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string errors() const { return readFile(m_err / "err"); }

    std::vector<std::string> lines;

private:
    TempDir m_err;
    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_pending;
};

TEST(WatchCommand, PrintsALinePerScreenshotAndEndsWellOnEachStopSignal) {
    for (const int stopSignal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(stopSignal);
        TempDir work;
        const std::string system = work.folder("game/System") + "/";
        writeFile(system + "Shot0001.bmp", noiseBitmap(40, 30, 1));
        WatchProcess watch({"--watch", "-m", "dest", "-d", work.folder("out"), work / "game"});
        ASSERT_TRUE(watch.waitForLine("Shot0001.bmp")) << watch.errors();
        writeFile(system + "Shot0002.bmp", noiseBitmap(40, 30, 2));
        ASSERT_TRUE(watch.waitForLine("Shot0002.bmp")) << watch.errors();
        watch.signal(stopSignal);
        EXPECT_EQ(watch.finish(), 0) << watch.errors();
        ASSERT_EQ(watch.lines.size(), 2u);
        EXPECT_EQ(watch.lines[1],
                  "converted " + system + "Shot0002.bmp -> " + work / "out/Shot0002.jpg");
        EXPECT_TRUE(djpeg(work / "out/Shot0001.jpg"));
        EXPECT_TRUE(djpeg(work / "out/Shot0002.jpg"));
        EXPECT_FALSE(exists(system + "Shot0002.bmp"));
        EXPECT_NE(watch.errors().find("stopped; 2 converted"), std::string::npos) << watch.errors();
    }
}

// A screenshot the game is still writing is said to wait, not to have failed or been kept, and once
// converted it counts once. Paths are said as they stand on disk.
TEST(WatchCommand, AScreenshotStillBeingWrittenWaitsAndCountsOnce) {
    TempDir work;
    const std::string system = work.folder("game/System") + "/";
    WatchProcess watch({"--watch", work / "GAME"});
    const Bytes bitmap = noiseBitmap(40, 30, 3);
    writeFile(system + "Shot0001.bmp", bitmap.substr(0, bitmap.size() / 2));
    const std::string waiting = "pelliwick-convert: waiting: " + system +
                                "Shot0001.bmp: It is still being written (shorter than its header "
                                "says)\n";
    for (int tenths = 0; watch.errors().find(waiting) == std::string::npos; ++tenths) {
        ASSERT_LT(tenths, 600) << watch.errors();  // a hang guard, not a measure
        usleep(100'000);
    }
    writeFile(system + "Shot0001.bmp", bitmap);
    ASSERT_TRUE(watch.waitForLine("Shot0001.bmp")) << watch.errors();
    watch.signal(SIGTERM);
    EXPECT_EQ(watch.finish(), 0);
    const std::string errors = watch.errors();
    EXPECT_NE(
        errors.find("\npelliwick-convert: watching " + work / "game" + " for new screenshots\n"),
        std::string::npos)
        << errors;
    EXPECT_EQ(errors.find(": kept: "), std::string::npos) << errors;
    EXPECT_NE(errors.find("\nstopped; 1 converted, 0 moved, 0 failed, 0 kept.\n"),
              std::string::npos)
        << errors;
    EXPECT_TRUE(djpeg(system + "Shot0001.jpg"));
}

// A screenshot that fails is said once, not again by the pass over everything that follows
// another run, and the watch goes on and ends with status 0: the user unit restarts only a watch
// that failed, never one for a screenshot that did.
TEST(WatchCommand, AScreenshotThatFailsIsSaidOnceAndTheWatchEndsWell) {
    TempDir work;
    const std::string system = work.folder("game/system") + "/";
    writeFile(system + "Shot0001.bmp", "BM but no bitmap at all");
    WatchProcess watch({"--watch", work / "game"});
    const auto said = [&](const std::string& text) {
        for (int tenths = 0; watch.errors().find(text) == std::string::npos; ++tenths) {
            if (tenths == 600) {
                return false;  // a hang guard, not a measure
            }
            usleep(100'000);
        }
        return true;
    };
    const std::string failed = "pelliwick-convert: " + system + "Shot0001.bmp: ";
    ASSERT_TRUE(said(failed)) << watch.errors();
    {
        // Once the watch's first pass has let the folder go.
        std::optional<OtherProcessHoldsFolder> other;
        for (int tries = 0; !other || !other->held(); ++tries) {
            ASSERT_LT(tries, 6000) << "the watch never let the folder go";
            other.reset();
            usleep(10'000);
            other.emplace(system);
        }
        writeFile(system + "Shot0002.bmp", tinyBitmap());
        ASSERT_TRUE(said("waiting for it")) << watch.errors();
    }
    ASSERT_TRUE(watch.waitForLine("Shot0002.bmp")) << watch.errors();
    watch.signal(SIGTERM);
    EXPECT_EQ(watch.finish(), 0);
    const std::string errors = watch.errors();
    EXPECT_EQ(errors.find(failed), errors.rfind(failed)) << errors;
    EXPECT_NE(errors.find("\nstopped; 1 converted, 0 moved, 1 failed, 0 kept.\n"),
              std::string::npos)
        << errors;
    EXPECT_TRUE(exists(system + "Shot0001.bmp"));
}

TEST(WatchCommand, WaitsForAGameFolderWithoutItsSystemFolderYet) {
    TempDir work;
    work.folder("game");
    WatchProcess watch({"--watch", work / "game"});
    work.folder("game/system");
    writeFile(work / "game/system/Shot0001.bmp", tinyBitmap());
    ASSERT_TRUE(watch.waitForLine("Shot0001.bmp")) << watch.errors();
    watch.signal(SIGTERM);
    EXPECT_EQ(watch.finish(), 0);
    EXPECT_TRUE(exists(work / "game/system/Shot0001.jpg"));
}

TEST(WatchCommand, RefusesAMissingGameFolderAndMovingIntoTheWatchedFolder) {
    TempDir work;
    work.folder("game/system");
    const struct {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"--watch", work / "nothing"}, 2},
        // Refused before anything is watched, with the status the user unit does not restart on.
        {{"--watch", "-m", "move", "-d", work / "game/SYSTEM", work / "game"}, 2},
        // A template that would lead out of the destination: refused as well.
        {{"--watch", "-m", "dest", "-d", work.folder("out"), "--template", "a/../../%Y",
          work / "game"},
         2},
    };
    for (const auto& c : cases) {
        const ProgramResult result = runProgram(c.args);
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_FALSE(result.err.empty());
        EXPECT_EQ(result.err.find("watching"), std::string::npos) << result.err;
    }
}

// Started before a game is chosen (as the user unit is, at the first login after installing), a
// watch waits for the window to save one instead of ending, and then converts that game's
// screenshots; stopped while it waits, it ends well.
TEST(WatchCommand, WaitsForTheWindowToChooseAGame) {
    TempDir work;
    const std::string system = work.folder("game/System") + "/";
    writeFile(system + "UT2003.exe", "");
    writeFile(system + "Shot0001.bmp", tinyBitmap());
    TempDir bin;
    const std::string program = bin / "pelliwick-convert";
    copyProgram(builtProgramPath(), program);
    const std::string settings = bin / "pelliwick.INI";
    const auto waitForError = [](WatchProcess& watch, const std::string& text) {
        for (int tenths = 0; watch.errors().find(text) == std::string::npos; ++tenths) {
            ASSERT_LT(tenths, 600) << watch.errors();  // a hang guard, not a measure
            usleep(100'000);
        }
    };
    const std::string waiting =
        "pelliwick-convert: no game chosen yet: the game folder saved in " + settings +
        " is '/'; waiting for a game to be chosen in the window (saved in " + settings + ")\n";
    for (const bool chosen : {true, false}) {
        SCOPED_TRACE(chosen ? "a game chosen" : "stopped while waiting");
        writeFile(settings, "[pelliwick Settings]\r\nUT Dir=/\r\n");
        WatchProcess watch({"--watch"}, program);
        waitForError(watch, waiting);
        if (chosen) {
            // Written as the window writes it: whole, renamed into place.
            writeFile(bin / "next.INI",
                      "[pelliwick Settings]\r\nUT Dir=" + work / "game/" + "\r\nConvertMode=0\r\n");
            ASSERT_EQ(rename((bin / "next.INI").c_str(), settings.c_str()), 0);
            ASSERT_TRUE(watch.waitForLine("Shot0001.bmp")) << watch.errors();
        }
        watch.signal(SIGTERM);
        EXPECT_EQ(watch.finish(), 0) << watch.errors();
        if (chosen) {
            EXPECT_TRUE(exists(system + "Shot0001.jpg"));
            writeFile(system + "Shot0002.bmp", tinyBitmap());
        } else {
            EXPECT_EQ(entryNames(system),
                      (std::set<std::string>{"Shot0001.jpg", "Shot0002.bmp", "UT2003.exe"}));
        }
        EXPECT_EQ(watch.errors().find(waiting), watch.errors().rfind(waiting)) << "said once";
    }
}

// The user unit runs the watch with no options: the name template and the originals kept that the
// window saved are followed as a run's are.
TEST(WatchCommand, FollowsTheSavedTemplateAndKeptOriginals) {
    TempDir work;
    const std::string system = work.folder("game/System") + "/";
    const std::string out = work.folder("out");
    TempDir bin;
    const std::string program = bin / "pelliwick-convert";
    copyProgram(builtProgramPath(), program);
    writeFile(bin / "pelliwick.INI", "[pelliwick Settings]\r\nUT Dir=" + work / "game/" +
                                         "\r\nScreen Shot Dir=" + out +
                                         "/\r\nConvertMode=1\r\nGameType=1\r\n"
                                         "Template={game}/{name}\r\nKeepOriginal=1\r\n");
    WatchProcess watch({"--watch"}, program);
    writeFile(system + "Shot0001.bmp", tinyBitmap());
    ASSERT_TRUE(watch.waitForLine("Shot0001.bmp")) << watch.errors();
    watch.signal(SIGTERM);
    EXPECT_EQ(watch.finish(), 0) << watch.errors();
    EXPECT_EQ(watch.lines.back(), "converted " + system + "Shot0001.bmp -> " + out +
                                      "/Unreal Tournament/Shot0001.jpg (original kept as " + out +
                                      "/Unreal Tournament/Shot0001.bmp)");
    EXPECT_TRUE(djpeg(out + "/Unreal Tournament/Shot0001.jpg"));
    EXPECT_EQ(readFile(out + "/Unreal Tournament/Shot0001.bmp"), tinyBitmap());
    EXPECT_FALSE(exists(system + "Shot0001.bmp"));
}

TEST(WatchUnit, SystemdFindsNothingWrongWithIt) {
    const std::string unit = std::string(PELLIWICK_BINARY_DIR) + "/cli/pelliwick-watch.service";
    const std::string text = readFile(unit);
    ASSERT_NE(text.find("ExecStart=/"), std::string::npos) << unit;
    EXPECT_NE(text.find("pelliwick-convert --watch"), std::string::npos);
    EXPECT_EQ(text.find('@'), std::string::npos) << "a placeholder was left unconfigured";
    if (std::system("command -v systemd-analyze >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "systemd-analyze is not installed; the unit was only read";
    }
    // The verifier wants the program named to exist: point it at the one built.
    TempDir folder;
    std::string copy = text;
    const std::size_t start = copy.find("ExecStart=") + 10;
    copy.replace(start, copy.find(' ', start) - start, programPath());
    writeFile(folder / "pelliwick-watch.service", copy);
    const ProgramResult result = runProgram(
        {"-c", "systemd-analyze verify --man=no '" + folder / "pelliwick-watch.service" + "' 2>&1"},
        false, "/bin/sh");
    EXPECT_EQ(result.status, 0) << result.out;
    // A key in the wrong section (a start limit under [Service]) is only warned of, and ignored.
    EXPECT_EQ(result.out.find("pelliwick-watch.service:"), std::string::npos) << result.out;
}

}  // namespace
}  // namespace pelliwick::test
