// The option table of pelliwick-convert held to what is made from it: the parser takes every form
// of every option, --help shows each, and each generated shell completion offers each.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/commandline.h"
#include "cli/help.h"
#include "cli/options.h"
#include "support/files.h"
#include "support/runprogram.h"

namespace pelliwick::cli {
namespace {

// Reads one generated completion script from the build tree, whose root arrives as the macro
// PELLIWICK_BINARY_DIR. The scripts have to be generated before the test runs: an empty result is
// taken by the caller as a script that was not built.
std::string completion(const std::string& name) {
    return test::readFile(std::string(PELLIWICK_BINARY_DIR) + "/cli/completions/" + name);
}

// A plain substring search with no notion of word ends. Callers that need a whole option name add
// the character that must follow it, such as a space or "[", so that a longer name with the same
// start does not count.
bool holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The words of the first line of `script` that holds `marker`, quotes left out.
std::vector<std::string> wordsOfLine(const std::string& script, const std::string& marker) {
    // Only the first place the marker stands is looked at, so a marker has to be text that picks
    // out the wanted line.
    const std::size_t at = script.find(marker);
    // Without the marker there are no words, so a script whose wording changed fails the checks
    // made with isAmong instead of passing unseen.
    if (at == std::string::npos) {
        return {};
    }
    // When the marker is on the very first line, rfind gives npos, and npos + 1 wraps round to 0,
    // the start of the script.
    const std::size_t start = script.rfind('\n', at) + 1;
    // On a last line with no newline the end is npos; the count is then far too large, and substr
    // cuts it to what is left of the script.
    std::string line = script.substr(start, script.find('\n', at) - start);
    for (char& c : line) {
        // The equals sign goes as well as the single quotes, so the first option splits off from
        // the variable it is assigned to: offered='--mode --dest' becomes the words offered,
        // --mode and --dest. Double quotes stay and would cling to a word.
        c = c == '\'' || c == '=' ? ' ' : c;
    }
    std::vector<std::string> words;
    // Runs of spaces count as one gap, since each turn first skips to the next character that is
    // not a space.
    std::size_t from = 0;
    while ((from = line.find_first_not_of(' ', from)) != std::string::npos) {
        const std::size_t end = line.find(' ', from);
        words.push_back(line.substr(from, end - from));
        // After the last word this is npos, from which find_first_not_of finds nothing, and the
        // loop ends.
        from = end;
    }
    return words;
}

// Compares whole words, unlike holds: "-r" is not found merely because "--rename" is among the
// words.
bool isAmong(const std::vector<std::string>& words, const std::string& word) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

// The table is the source and the help and the three scripts are held to it, so an option added to
// the table is checked here with no change to the test.
TEST(OptionTable, EveryOptionIsInHelpAndInEachCompletion) {
    const test::ProgramResult help = test::runProgram({"--help"});
    ASSERT_EQ(help.status, 0);
    const std::string bash = completion("pelliwick-convert.bash");
    const std::string zsh = completion("_pelliwick-convert");
    const std::string fish = completion("pelliwick-convert.fish");
    // Stops here when a script is empty, since otherwise every option would fail for the same
    // reason; the message names the target to build.
    ASSERT_FALSE(bash.empty() || zsh.empty() || fish.empty()) << "build pelliwick_completions";
    // The bash script keeps its options in three lists, each found by the code in front of it:
    // long names offered anywhere, those offered only as the first word after the command
    // (COMP_CWORD is 1), and short names, added unless the word being typed starts with "--".
    const std::vector<std::string> bashLong = wordsOfLine(bash, "local offered=");
    const std::vector<std::string> bashFirst =
        wordsOfLine(bash, "((COMP_CWORD == 1)) && offered+=");
    const std::vector<std::string> bashShort = wordsOfLine(bash, "[[ $cur == --* ]] || offered+=");
    // The usage lines, before what the program does, name every option that a run takes.
    const std::string usage = help.out.substr(0, help.out.find("\nConverts "));
    for (const Option& option : allOptions()) {
        const std::string longName = "--" + std::string(option.longName);
        SCOPED_TRACE(longName);
        EXPECT_TRUE(holds(help.out, helpEntry(option))) << help.out;
        // Options placed Alone are left out of this check. For the others the short name stands in
        // the usage lines when there is one; otherwise the long name must be followed by a space,
        // "]" or "|", so that it is matched to its end.
        if (option.placement != Placement::Alone) {
            EXPECT_TRUE(option.shortName != '\0'
                            ? holds(usage, std::string("-") + option.shortName)
                            : holds(usage, longName + " ") || holds(usage, longName + "]") ||
                                  holds(usage, longName + "|"))
                << usage;
        }
        // An option that must come first belongs in the first-word list, and the others, those
        // placed Alone included, in the general one. Put in the wrong list, an option fails here.
        EXPECT_TRUE(isAmong(option.placement == Placement::First ? bashFirst : bashLong, longName));
        // The zsh script may write a long name in four ways: before its description in brackets,
        // at the end of a brace list with its short name, before an inline value, or in a
        // comparison with a word already typed.
        EXPECT_TRUE(holds(zsh, longName + "[") || holds(zsh, longName + "}") ||
                    holds(zsh, longName + "=") || holds(zsh, "== " + longName + " ]]"));
        // In fish, -l introduces a long name without its dashes; the space after it keeps a longer
        // name from matching.
        EXPECT_TRUE(holds(fish, " -l " + std::string(option.longName) + " "));
        if (option.shortName != '\0') {
            const std::string shortName = std::string("-") + option.shortName;
            EXPECT_TRUE(holds(help.out, "  " + shortName + ", " + longName));
            EXPECT_TRUE(isAmong(bashShort, shortName));
            EXPECT_TRUE(holds(zsh, "{" + shortName));
            EXPECT_TRUE(holds(fish, " -s " + std::string(1, option.shortName) + " -l "));
        }
        // Options that take no fixed words have an empty list here, and the loop does nothing. The
        // zsh form is the word, a colon and its summary; in the fish script the word is followed
        // by two backslashes, a t and a double quote.
        for (const OptionWord& word : option.words) {
            EXPECT_TRUE(holds(zsh, "'" + std::string(word.word) + ":" + std::string(word.summary)));
            EXPECT_TRUE(holds(fish, std::string(word.word) + "\\\\t\""));
        }
    }
    // This list is written by hand: a new value of Sets has to be added here to be checked. Where
    // a choice has one option turning it on and another turning it off, the lookup must give the
    // one that turns it on.
    for (const Sets what :
         {Sets::Mode, Sets::Destination, Sets::Rename, Sets::Template, Sets::KeepOriginal,
          Sets::Format, Sets::Quality, Sets::TimeInPicture, Sets::Quiet, Sets::Jobs, Sets::DryRun,
          Sets::Watch, Sets::Help, Sets::Version, Sets::ListGames, Sets::File}) {
        EXPECT_EQ(optionFor(what).sets, what);
        EXPECT_TRUE(optionFor(what).turnsOn);
    }
    // The words of --format are the formats' own, each standing for its format.
    const Option& format = optionFor(Sets::Format);
    // Equal sizes are required before the words are compared, because the loop below only visits
    // words that exist and would not notice a format without one.
    ASSERT_EQ(format.words.size(), std::size(kOutputFormats));
    // The table stores each word's value as a plain number, so it is cast back to the format
    // before asking that format for its own word.
    for (const OptionWord& word : format.words) {
        EXPECT_EQ(formatWord(static_cast<OutputFormat>(word.value)), word.word);
    }
}

// Each form an option can take, long and short, with its value inline or next.
TEST(CommandLineParser, TakesEveryFormOfEachOption) {
    using Mode = ConversionMode;
    // One command line and what must come of it. An empty optional, or an empty string for the
    // destination and the game, means the option was not given, and the default is then expected.
    // The members with initialisers come last so that rows may leave them out.
    struct Case {
        std::vector<std::string> args;
        std::optional<Mode> mode;  // nothing: not given
        std::string destination;
        std::optional<bool> rename;
        std::optional<unsigned> jobs;
        std::string game;
        std::optional<OutputFormat> format;
        std::optional<int> quality;
        std::optional<bool> timeInPicture;
        // Has three states: nothing when no template option was given, an empty string after
        // --no-template, and otherwise the text as typed.
        std::optional<std::string> nameTemplate = {};  // nothing: not given
        std::optional<bool> keepOriginal = {};
        bool dryRun = false;
    };
    // Rows worth tracing: in "-rqmdest" r and q take no value, so m takes the rest, "dest". In
    // "-rj8 --no-rename --jobs=1" the later option wins, leaving rename false and one job. After
    // "--" the word "-game" is the game folder, and "--dest --rename" takes "--rename" as the
    // destination, since a needed value is the next word whatever it looks like.
    const Case cases[] = {
        {{"--mode", "dest", "-d", "out"}, Mode::ToDestination, "out", {}, {}, "", {}, {}, {}},
        {{"--mode=move", "--dest=out"}, Mode::Move, "out", {}, {}, "", {}, {}, {}},
        {{"-mmove", "-dout", "game"}, Mode::Move, "out", {}, {}, "game", {}, {}, {}},
        {{"-mhere"}, Mode::Here, "", {}, {}, "", {}, {}, {}},
        {{"-rqmdest", "-d", "-", "-j", "3"}, Mode::ToDestination, "-", true, 3u, "", {}, {}, {}},
        {{"-rj8", "--no-rename", "--jobs=1"}, {}, "", false, 1u, "", {}, {}, {}},
        {{"-q", "--", "-game"}, {}, "", {}, {}, "-game", {}, {}, {}},
        {{"-"}, {}, "", {}, {}, "-", {}, {}, {}},
        {{"--dest", "--rename"}, {}, "--rename", {}, {}, "", {}, {}, {}},
        {{"--format", "webp", "--quality=75"}, {}, "", {}, {}, "", OutputFormat::Webp, 75, {}},
        {{"--format=jpg"}, {}, "", {}, {}, "", OutputFormat::Jpeg, {}, {}},
        {{"--format=png", "--time-in-picture"}, {}, "", {}, {}, "", OutputFormat::Png, {}, true},
        {{"--quality", "1", "--time-in-picture", "--no-time-in-picture"},
         {},
         "",
         {},
         {},
         "",
         {},
         1,
         false},
        {{"--format", "jxl", "--format", "avif"}, {}, "", {}, {}, "", OutputFormat::Avif, {}, {}},
        {{"--template", "{game}/%Y/%m/%Y-%m-%d_%H%M%S"},
         {},
         "",
         {},
         {},
         "",
         {},
         {},
         {},
         "{game}/%Y/%m/%Y-%m-%d_%H%M%S"},
        // Taken as typed: a template is checked only where the mode uses it.
        {{"--template=a/../../%Y", "-mdest"},
         Mode::ToDestination,
         "",
         {},
         {},
         "",
         {},
         {},
         {},
         "a/../../%Y"},
        {{"--template", "x", "--no-template"}, {}, "", {}, {}, "", {}, {}, {}, ""},
        {{"--no-template", "--template=%Y", "-r"}, {}, "", true, {}, "", {}, {}, {}, "%Y"},
        {{"--template", "--dry-run"}, {}, "", {}, {}, "", {}, {}, {}, "--dry-run"},
        {{"--keep-original"}, {}, "", {}, {}, "", {}, {}, {}, {}, true},
        {{"--keep-original", "--no-keep-original"}, {}, "", {}, {}, "", {}, {}, {}, {}, false},
        {{"--dry-run", "-mdest", "-dout"},
         Mode::ToDestination,
         "out",
         {},
         {},
         "",
         {},
         {},
         {},
         {},
         {},
         true},
        {{"-q", "--dry-run", "--keep-original", "--template", "{name}", "game"},
         {},
         "",
         {},
         {},
         "game",
         {},
         {},
         {},
         "{name}",
         true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        const ParseResult parsed = parseCommandLine(c.args);
        // The fields below are only worth reading when parsing succeeded; a failure here ends the
        // whole test, so later rows are not tried.
        ASSERT_EQ(parsed.error, "");
        const CommandLine& line = parsed.commandLine;
        EXPECT_EQ(line.action, Action::Run);
        // What was given is recorded apart from the values, and both are checked. After
        // --no-rename the value is false, the same as the default, and only the record in given
        // tells that the user asked for it.
        EXPECT_EQ(line.given.has(Choice::Mode), c.mode.has_value());
        EXPECT_EQ(line.choices.mode, c.mode.value_or(Mode::Here));
        EXPECT_EQ(line.given.has(Choice::Destination), !c.destination.empty());
        EXPECT_EQ(line.choices.destination, c.destination);
        EXPECT_EQ(line.given.has(Choice::Rename), c.rename.has_value());
        EXPECT_EQ(line.choices.rename, c.rename.value_or(false));
        // Jobs have no default to fall back on here: the optional itself is compared, so leaving
        // the option out must leave it empty.
        EXPECT_EQ(line.jobs, c.jobs);
        EXPECT_EQ(line.given.has(Choice::GameDirectory), !c.game.empty());
        EXPECT_EQ(line.choices.gameDirectory, c.game);
        EXPECT_EQ(line.given.has(Choice::Format), c.format.has_value());
        EXPECT_EQ(line.choices.format, c.format.value_or(OutputFormat::Jpeg));
        EXPECT_EQ(line.given.has(Choice::Quality), c.quality.has_value());
        EXPECT_EQ(line.choices.quality, c.quality);
        EXPECT_EQ(line.given.has(Choice::TimeInPicture), c.timeInPicture.has_value());
        EXPECT_EQ(line.choices.timeInPicture, c.timeInPicture.value_or(false));
        EXPECT_EQ(line.given.has(Choice::Template), c.nameTemplate.has_value());
        EXPECT_EQ(line.choices.nameTemplate, c.nameTemplate.value_or(""));
        EXPECT_EQ(line.given.has(Choice::KeepOriginal), c.keepOriginal.has_value());
        EXPECT_EQ(line.choices.keepOriginal, c.keepOriginal.value_or(false));
        EXPECT_EQ(line.dryRun, c.dryRun);
    }

    // With --file the two words after it are the input and the output, not a game folder.
    const ParseResult file = parseCommandLine({"--file", "in.bmp", "out.jpg"});
    EXPECT_EQ(file.commandLine.action, Action::File);
    EXPECT_EQ(file.commandLine.inputFile, "in.bmp");
    EXPECT_EQ(file.commandLine.outputFile, "out.jpg");
    EXPECT_EQ(file.commandLine.choices.format, OutputFormat::Jpeg);
    EXPECT_EQ(file.commandLine.choices.quality, std::nullopt);
    // The format comes from the ending of the output name in either letter case, as "o.AVIF"
    // shows, and quality and time in picture are accepted after the two names.
    const CommandLine avif =
        parseCommandLine({"--file", "in.bmp", "o.AVIF", "--quality=50", "--time-in-picture"})
            .commandLine;
    EXPECT_EQ(avif.choices.format, OutputFormat::Avif);
    EXPECT_EQ(avif.choices.quality, 50);
    EXPECT_TRUE(avif.choices.timeInPicture);
    EXPECT_EQ(parseCommandLine({"-q", "--list-games"}).commandLine.action, Action::ListGames);
    // Help is recognised even inside a group of short options, here behind -r.
    EXPECT_EQ(parseCommandLine({"-rh"}).commandLine.action, Action::Help);
    EXPECT_TRUE(parseCommandLine({"--watch"}).commandLine.watch);
}

TEST(CommandLineParser, SaysWhatItDidNotUnderstand) {
    // The whole sentence is compared, so any change of wording must be made here too. An option is
    // named as the user typed it, -d or --mode, but without its group or value: "-rx" reports '-x'
    // and "--colour=red" reports '--colour'. Numbers are tried just outside both ends of their
    // range, 0 and 65 for jobs, 0 and 101 for quality, and "2x" is refused although it starts with
    // a digit. In "--file a.bmp --quality 80" the 80 is the quality's value, so the output name is
    // still wanting.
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
        {{"-j", "0"}, "the number of jobs must be from 1 to 64, not '0'"},
        {{"-j65"}, "the number of jobs must be from 1 to 64, not '65'"},
        {{"--jobs=-1"}, "the number of jobs must be from 1 to 64, not '-1'"},
        {{"--jobs", "2x"}, "the number of jobs must be from 1 to 64, not '2x'"},
        {{"--jobs="}, "the number of jobs must be from 1 to 64, not ''"},
        {{"--format", "gif"}, "unknown format 'gif' (use jpeg, png, webp, avif or jxl)"},
        {{"--format=JPEG"}, "unknown format 'JPEG' (use jpeg, png, webp, avif or jxl)"},
        {{"--format", "jpe"}, "unknown format 'jpe' (use jpeg, png, webp, avif or jxl)"},
        {{"--quality", "0"}, "the quality must be from 1 to 100, not '0'"},
        {{"--quality=101"}, "the quality must be from 1 to 100, not '101'"},
        {{"--quality", "high"}, "the quality must be from 1 to 100, not 'high'"},
        {{"--time-in-picture=1"}, "option --time-in-picture takes no value"},
        {{"a", "b"}, "more than one game directory given ('a' and 'b')"},
        {{"--file", "only.bmp"}, "--file takes an input bitmap and an output file"},
        {{"--file", "a.bmp", "--quality", "80"}, "--file takes an input bitmap and an output file"},
        {{"--file", "a", "b.jpg", "c"}, "--file takes an input bitmap and an output file"},
        {{"-q", "--file", "a", "b"},
         "--file must come first, followed by an input bitmap and an output file"},
        {{"--file", "a", "b.jpg", "-q"}, "-q does not go with --file"},
        {{"--file", "a", "b.jpg", "--file", "c", "d"},
         "--file must come first, followed by an input bitmap and an output file"},
        {{"--template"}, "option --template needs a value"},
        // An empty template is refused whatever the mode: --no-template says "none".
        {{"--template="}, "The name template is empty"},
        {{"-m", "here", "--template", ""}, "The name template is empty"},
        {{"--no-template=a"}, "option --no-template takes no value"},
        {{"--keep-original=1"}, "option --keep-original takes no value"},
        {{"--dry-run=yes"}, "option --dry-run takes no value"},
        // A watch has nothing it would do to be told; --file takes no more than it did.
        {{"--dry-run", "--watch"}, "--dry-run does not go with --watch"},
        {{"--watch", "-q", "--dry-run", "game"}, "--dry-run does not go with --watch"},
        {{"--file", "a", "b.jpg", "--dry-run"}, "--dry-run does not go with --file"},
        {{"--file", "a", "b.jpg", "--template", "{name}"}, "--template does not go with --file"},
        {{"--file", "a", "b.jpg", "--no-template"}, "--no-template does not go with --file"},
        {{"--file", "a", "b.jpg", "--keep-original"}, "--keep-original does not go with --file"},
        {{"--dry-run", "--file", "a", "b.jpg"},
         "--file must come first, followed by an input bitmap and an output file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        // EXPECT rather than ASSERT, so one wrong sentence does not hide the rows after it.
        EXPECT_EQ(parseCommandLine(c.args).error, c.error);
    }
}

}  // namespace
}  // namespace pelliwick::cli
