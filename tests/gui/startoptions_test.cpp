// The window program's own command line: --help and --version print and end before anything of
// Qt is made, so they need no display, and the choice of what to do is read from the line.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "gui/startoptions.h"
#include "support/environment.h"
#include "support/runprogram.h"
#include "support/tempdir.h"

namespace {

using pelliwick::gui::parseStartOptions;
using pelliwick::gui::StartOptions;
using Action = StartOptions::Action;

TEST(StartOptions, TheFirstOfHelpAndVersionDecidesAndMinimizedStandsAnywhere) {
    const struct {
        std::vector<std::string_view> args;
        Action action;
        bool minimized;
    } cases[] = {
        {{}, Action::OpenWindow, false},
        {{"--minimized"}, Action::OpenWindow, true},
        {{"--version"}, Action::Version, false},
        {{"--help"}, Action::Help, false},
        {{"-h"}, Action::Help, false},
        {{"--version", "--help"}, Action::Version, false},
        {{"--help", "--version"}, Action::Help, false},
        {{"-platform", "offscreen", "--minimized"}, Action::OpenWindow, true},
        {{"--", "--version"}, Action::OpenWindow, false},
    };
    for (const auto& c : cases) {
        const StartOptions options = parseStartOptions(c.args);
        EXPECT_EQ(options.action, c.action) << c.args.size();
        EXPECT_EQ(options.minimized, c.minimized) << c.args.size();
    }
}

// The program as built, run with no display at all: what it prints is all it does.
TEST(StartOptions, HelpAndVersionNeedNoDisplay) {
    const pelliwick::test::TempDir folder;
    const std::string program = folder / "pelliwick";
    pelliwick::test::copyProgram(std::string(PELLIWICK_BINARY_DIR) + "/bin/pelliwick", program);
    pelliwick::test::ScopedEnvironment environment;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        environment.set(name, std::nullopt);
    }

    const pelliwick::test::ProgramResult version =
        pelliwick::test::runProgram({"--version"}, false, program);
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out, "pelliwick " PELLIWICK_VERSION "\n");
    EXPECT_EQ(version.err, "");

    const pelliwick::test::ProgramResult help =
        pelliwick::test::runProgram({"--minimized", "--help"}, false, program);
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_EQ(help.out, pelliwick::gui::startHelpText());
    EXPECT_EQ(help.err, "");

    const pelliwick::test::ProgramResult window = pelliwick::test::runProgram({}, false, program);
    EXPECT_EQ(window.status, 1) << "without a display the window says so";
    EXPECT_NE(window.err.find("no display found"), std::string::npos) << window.err;
}

}  // namespace
