// The option table of pelliwick-convert held to what is made from it: the parser takes every form
// of every option, and --help shows each.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/commandline.h"
#include "cli/help.h"
#include "cli/options.h"
#include "support/runprogram.h"

namespace pelliwick::cli {
namespace {

bool holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(OptionTable, EveryOptionIsInHelp) {
    const test::ProgramResult help = test::runProgram({"--help"});
    ASSERT_EQ(help.status, 0);
    for (const Option& option : allOptions()) {
        const std::string longName = "--" + std::string(option.longName);
        SCOPED_TRACE(longName);
        EXPECT_TRUE(holds(help.out, helpEntry(option))) << help.out;
        if (option.shortName != '\0') {
            EXPECT_TRUE(holds(help.out, std::string("  -") + option.shortName + ", " + longName));
        }
    }
    for (const Sets what : {Sets::Mode, Sets::Destination, Sets::Rename, Sets::Quiet, Sets::Jobs,
                            Sets::Watch, Sets::Help, Sets::Version, Sets::ListGames, Sets::File}) {
        EXPECT_EQ(optionFor(what).sets, what);
    }
}

// Each form an option can take, long and short, with its value inline or next.
TEST(CommandLineParser, TakesEveryFormOfEachOption) {
    using Mode = ConversionMode;
    struct Case {
        std::vector<std::string> args;
        std::optional<Mode> mode;  // nothing: not given
        std::string destination;
        std::optional<bool> rename;
        std::optional<unsigned> jobs;
        std::string game;
    };
    const Case cases[] = {
        {{"--mode", "dest", "-d", "out"}, Mode::ToDestination, "out", {}, {}, ""},
        {{"--mode=move", "--dest=out"}, Mode::Move, "out", {}, {}, ""},
        {{"-mmove", "-dout", "game"}, Mode::Move, "out", {}, {}, "game"},
        {{"-mhere"}, Mode::Here, "", {}, {}, ""},
        {{"-rqmdest", "-d", "-", "-j", "3"}, Mode::ToDestination, "-", true, 3u, ""},
        {{"-rj8", "--no-rename", "--jobs=1"}, {}, "", false, 1u, ""},
        {{"-q", "--", "-game"}, {}, "", {}, {}, "-game"},
        {{"-"}, {}, "", {}, {}, "-"},
        {{"--dest", "--rename"}, {}, "--rename", {}, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        const ParseResult parsed = parseCommandLine(c.args);
        ASSERT_EQ(parsed.error, "");
        const CommandLine& line = parsed.commandLine;
        EXPECT_EQ(line.action, Action::Run);
        EXPECT_EQ(line.given.has(Choice::Mode), c.mode.has_value());
        EXPECT_EQ(line.choices.mode, c.mode.value_or(Mode::Here));
        EXPECT_EQ(line.given.has(Choice::Destination), !c.destination.empty());
        EXPECT_EQ(line.choices.destination, c.destination);
        EXPECT_EQ(line.given.has(Choice::Rename), c.rename.has_value());
        EXPECT_EQ(line.choices.rename, c.rename.value_or(false));
        EXPECT_EQ(line.jobs, c.jobs);
        EXPECT_EQ(line.given.has(Choice::GameDirectory), !c.game.empty());
        EXPECT_EQ(line.choices.gameDirectory, c.game);
    }

    const ParseResult file = parseCommandLine({"--file", "in.bmp", "out.jpg"});
    EXPECT_EQ(file.commandLine.action, Action::File);
    EXPECT_EQ(file.commandLine.inputFile, "in.bmp");
    EXPECT_EQ(file.commandLine.outputFile, "out.jpg");
    EXPECT_EQ(parseCommandLine({"-q", "--list-games"}).commandLine.action, Action::ListGames);
    EXPECT_EQ(parseCommandLine({"-rh"}).commandLine.action, Action::Help);
    EXPECT_TRUE(parseCommandLine({"--watch"}).commandLine.watch);
}

TEST(CommandLineParser, SaysWhatItDidNotUnderstand) {
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"-x"}, "unknown option '-x'"},
        {{"-rx"}, "unknown option '-x'"},
        {{"--colour=red"}, "unknown option '--colour'"},
        {{"--quiet=yes"}, "option --quiet takes no value"},
        {{"--mode"}, "option --mode needs a value"},
        {{"-d"}, "option -d needs a value"},
        {{"-m", "bogus"}, "unknown mode 'bogus' (use here, dest or move)"},
        {{"-j", "0"}, "the number of jobs must be from 1 to 8, not '0'"},
        {{"-j9"}, "the number of jobs must be from 1 to 8, not '9'"},
        {{"--jobs=-1"}, "the number of jobs must be from 1 to 8, not '-1'"},
        {{"--jobs", "2x"}, "the number of jobs must be from 1 to 8, not '2x'"},
        {{"--jobs="}, "the number of jobs must be from 1 to 8, not ''"},
        {{"a", "b"}, "more than one game directory given ('a' and 'b')"},
        {{"--file", "only.bmp"}, "--file takes an input bitmap and an output JPEG file"},
        {{"--file", "a", "b", "c"}, "--file takes an input bitmap and an output JPEG file"},
        {{"-q", "--file", "a", "b"},
         "--file must come first, followed by an input bitmap and an output JPEG file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(parseCommandLine(c.args).error, c.error);
    }
}

}  // namespace
}  // namespace pelliwick::cli
