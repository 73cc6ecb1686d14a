// The programs a test starts, through the support helpers: they run in the private home that the
// test program's main made, as the test itself does, never in the user's; and they end with the
// test process, holding none of its inherited descriptors, however the test ends.
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "support/files.h"
#include "support/privatehome.h"
#include "support/runprogram.h"

namespace pelliwick::test {
namespace {

// `value` names `folder` or a place inside it; a bus address by its path.
bool inside(std::string value, const std::string& folder) {
    if (value.starts_with("unix:path=")) {
        value.erase(0, std::string("unix:path=").size());
    }
    return (value + "/").starts_with(folder);
}

std::map<std::string, std::string> variablesIn(const std::string& envOutput) {
    std::map<std::string, std::string> variables;
    std::size_t start = 0;
    for (std::size_t end; (end = envOutput.find('\n', start)) != std::string::npos;
         start = end + 1) {
        const std::string line = envOutput.substr(start, end - start);
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos) {
            variables[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return variables;
}

TEST(StartedPrograms, LiveInThePrivateHomeAsTheTestDoes) {
    const PrivateHome* home = PrivateHome::current();
    ASSERT_NE(home, nullptr) << "the test program's main made no private home";
    const passwd* user = getpwuid(getuid());
    ASSERT_NE(user, nullptr);
    const std::string realHome = std::filesystem::weakly_canonical(user->pw_dir).string();

    const ProgramResult env = runProgram({}, false, "/usr/bin/env");
    ASSERT_EQ(env.status, 0) << env.err;
    const std::map<std::string, std::string> seen = variablesIn(env.out);
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                             "XDG_RUNTIME_DIR", "WINEPREFIX", "DBUS_SESSION_BUS_ADDRESS"}) {
        SCOPED_TRACE(name);
        const char* own = std::getenv(name);
        ASSERT_NE(own, nullptr);
        EXPECT_TRUE(inside(own, home->path())) << own;
        // The build tree, and so the private home, may lie in the user's home; the user's own
        // folders of settings, data and games never hold it.
        EXPECT_FALSE(inside(own, realHome + "/.")) << own;
        ASSERT_TRUE(seen.contains(name));
        EXPECT_EQ(seen.at(name), own);
    }
    EXPECT_FALSE(std::filesystem::equivalent(std::getenv("HOME"), realHome));
    struct stat runtime {};
    ASSERT_EQ(stat(std::getenv("XDG_RUNTIME_DIR"), &runtime), 0);
    EXPECT_EQ(runtime.st_mode & 07777, 0700u);
    EXPECT_EQ(runtime.st_uid, getuid());
}

// Whether `pid` has ended: gone, or a zombie that nothing has reaped yet.
bool ended(pid_t pid) {
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t name = stat.rfind(')');
    return name == std::string::npos || stat.substr(name + 2, 1) == "Z";
}

// A test process that ends with a program of its still running, as a crashed test does, takes the
// program with it: a reader of the test's output sees its end.
TEST(StartedPrograms, EndWithTheTest) {
    int inherited[2];
    ASSERT_EQ(pipe(inherited), 0);  // not close-on-exec, as ctest's own pipes are
    const pid_t test = fork();
    ASSERT_GE(test, 0);
    if (test == 0) {
        close(inherited[0]);
        const pid_t program = startProgram({"600"}, -1, -1, "/bin/sleep");
        (void)!write(inherited[1], &program, sizeof program);
        _exit(0);  // nothing waits for the program
    }
    close(inherited[1]);
    pid_t program = -1;
    ASSERT_EQ(read(inherited[0], &program, sizeof program), static_cast<ssize_t>(sizeof program));
    ASSERT_GT(program, 0);
    pollfd end{inherited[0], POLLIN, 0};
    ASSERT_EQ(poll(&end, 1, 60'000), 1) << "the program still holds the pipe";  // a hang guard
    char more = 0;
    EXPECT_EQ(read(inherited[0], &more, 1), 0);
    close(inherited[0]);
    int status = 0;
    waitpid(test, &status, 0);
    for (int tenths = 0; !ended(program); ++tenths) {
        if (tenths == 600) {  // a hang guard, not a measure
            kill(program, SIGKILL);
            FAIL() << "the program outlived the test that started it";
        }
        usleep(100'000);
    }
}

// A program keeps none of the descriptors the test inherited (ctest's log, a pipe of whoever
// started ctest), which would keep their readers waiting for as long as the program runs.
TEST(StartedPrograms, HoldNothingTheTestInherited) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // Far above what ls opens itself, as the caller's descriptor that was found held.
    const int inherited[2] = {fcntl(ends[0], F_DUPFD, 200), fcntl(ends[1], F_DUPFD, 200)};
    close(ends[0]);
    close(ends[1]);
    const ProgramResult open = runProgram({"-c", "ls /proc/self/fd"}, false, "/bin/sh");
    close(inherited[0]);
    close(inherited[1]);
    ASSERT_EQ(open.status, 0) << open.err;
    for (const int fd : inherited) {
        EXPECT_EQ(("\n" + open.out).find("\n" + std::to_string(fd) + "\n"), std::string::npos)
            << open.out;
    }
}

}  // namespace
}  // namespace pelliwick::test
