// The programs a test starts, through the support helpers: they run in the private home that the
// test program's main made, as the test itself does, never in the user's.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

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

}  // namespace
}  // namespace pelliwick::test
