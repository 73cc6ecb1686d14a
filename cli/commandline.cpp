/*
 * Turns the argument list into a ParseResult in one pass from left to right, stopping at the first
 * problem. An option that must stand first is taken together with its values before the loop; the
 * loop then sorts what is left into operands, long options and short groups. Both option readers
 * find the table entry, ask allowed() whether it may stand there and hand its value to apply(),
 * which checks it and stores it. Checks that depend on several options together wait until the
 * loop has ended. The parsing methods share m_result, whose error text also serves as the stop
 * signal, and m_at, which moves on when a value comes from the next argument.
 */
#include "cli/commandline.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "base/pathterms.h"
#include "choices/outputformat.h"
#include "cli/options.h"
#include "convert/nametemplate.h"

namespace pelliwick::cli {

namespace {

// The number a Number option's value gives, or the problem with the value of a Word or Number
// option; empty for any other.
std::string valueProblem(const Option& option, const std::string& text, int& number) {
    // The lookup made here is what lets apply() dereference findWord() for a Word option without
    // testing it again.
    if (option.kind == ValueKind::Word && findWord(option, text) == nullptr) {
        return "unknown " + std::string(option.noun) + " '" + text + "' (use " +
               describeValues(option) + ")";
    }
    if (option.kind == ValueKind::Number) {
        const char* end = text.data() + text.size();
        // from_chars skips no spaces and stops at the first character that does not fit, so "80x"
        // parses as 80 with stop at the "x". Comparing stop with end refuses such text, and the
        // range is only looked at once the whole text has parsed.
        const auto [stop, error] = std::from_chars(text.data(), end, number);
        if (text.empty() || error != std::errc() || stop != end || number < option.lowest ||
            number > option.highest) {
            return "the " + std::string(option.noun) + " must be from " + describeValues(option) +
                   ", not '" + text + "'";
        }
    }
    return {};
}

// Holds the state of one parse: run() is meant to be called once, as m_result is never reset. The
// arguments are held by reference and must outlive the parser.
class Parser {
public:
    explicit Parser(const std::vector<std::string>& args) : m_args(args) {}

    ParseResult run() {
        // Must run before the loop, since allowed() and operand() judge every later argument by
        // the m_first it sets.
        const std::size_t from = takeFirstOption();
        bool optionsEnded = false;
        // m_at is a member, not a local, because longOption() and shortOptions() advance it past a
        // value they take from the next argument; the increment here then steps to the argument
        // after that value.
        for (m_at = from; m_at < m_args.size() && m_result.error.empty(); ++m_at) {
            const std::string& arg = m_args[m_at];
            // A lone "-" and an empty argument count as operands. After "--" everything does, even
            // a second "--".
            if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
                operand(arg);
            } else if (arg == "--") {
                optionsEnded = true;
            } else if (arg.rfind("--", 0) == 0) {
                longOption(arg);
            } else {
                shortOptions(arg);
            }
        }
        // Has to wait for the end of the loop, because whether a quality is acceptable depends on
        // both the output's extension and an option that may follow the file names. If a later
        // option replaced the action, the format is not worked out at all.
        if (m_result.error.empty() && m_result.commandLine.action == Action::File) {
            fileFormat();
        }
        // A watch changes what it finds as it goes: there is nothing it would do to be told.
        if (m_result.error.empty() && m_result.commandLine.action == Action::Run &&
            m_result.commandLine.dryRun && m_result.commandLine.watch) {
            m_result.error = "--" + std::string(optionFor(Sets::DryRun).longName) +
                             " does not go with --" + std::string(optionFor(Sets::Watch).longName);
        }
        // After an error the command line still holds whatever was stored before it, so a caller
        // has to look at the error first.
        return m_result;
    }

private:
    // An option that stands first takes the arguments after it as its values; the index of the
    // first argument after them. Only the options that go with it may follow.
    std::size_t takeFirstOption() {
        // The whole argument is compared, so a joined form such as "--file=a" is not taken here;
        // it reaches longOption(), where allowed() refuses it.
        for (const Option& option : allOptions()) {
            if (option.placement != Placement::First || m_args.empty() ||
                m_args[0] != "--" + std::string(option.longName)) {
                continue;
            }
            const auto count = static_cast<std::size_t>(valueCount(option));
            // The option itself fills index 0, so with two values at least three arguments are
            // needed: a size of 2 is refused, 3 passes. The size test comes first because the
            // range searched after it would otherwise run past the end. A value starting with "--"
            // is refused, one starting with a single "-" is not.
            if (m_args.size() <= count ||
                std::any_of(m_args.begin() + 1, m_args.begin() + 1 + static_cast<long>(count),
                            [](const std::string& arg) { return arg.starts_with("--"); })) {
                m_result.error =
                    "--" + std::string(option.longName) + " takes " + std::string(option.noun);
                // An index past the last argument leaves the loop in run() nothing to read.
                return m_args.size();
            }
            apply(option, std::vector<std::string>(m_args.begin() + 1,
                                                   m_args.begin() + 1 + static_cast<long>(count)));
            m_first = &option;
            return count + 1;
        }
        return 0;
    }

    // Whether `option`, named `name`, may stand here; says why not when it may not.
    bool allowed(const Option& option, const std::string& name) {
        // The one rightful place was already dealt with by takeFirstOption(), so meeting such an
        // option here means that it came later or had a value joined to it.
        if (option.placement == Placement::First) {
            m_result.error = name + " must come first, followed by " + std::string(option.noun);
            return false;
        }
        if (m_first == nullptr || option.withFirst) {
            return true;
        }
        m_result.error = name + " does not go with --" + std::string(m_first->longName);
        if (option.sets == Sets::Format) {
            m_result.error += ": OUT's extension gives the format";
        }
        return false;
    }

    // --file writes the format its output's extension names, at a quality that format takes.
    void fileFormat() {
        CommandLine& line = m_result.commandLine;
        // An empty optional means that the extension names no known format; nothing is stored
        // then.
        const std::optional<OutputFormat> format = formatFromExtension(extension(line.outputFile));
        if (!format) {
            m_result.error = "cannot tell the format of '" + line.outputFile +
                             "' from its extension (use .jpg, .jpeg, .png, .webp, .avif or .jxl)";
            return;
        }
        line.choices.format = *format;
        // Marked as given, so that it counts as a choice of this command line and not as a
        // default.
        line.given.add(Choice::Format);
        // Only a quality that was typed can clash; the default one raises no error with a lossless
        // format.
        if (line.given.has(Choice::Quality) && !takesQuality(*format)) {
            m_result.error = "--quality does not go with " + std::string(formatName(*format)) +
                             ", which is lossless and takes no quality";
        }
    }

    void operand(const std::string& arg) {
        CommandLine& line = m_result.commandLine;
        // The first option has already taken all its values, so any operand is one too many, even
        // behind "--".
        if (m_first != nullptr) {
            m_result.error =
                "--" + std::string(m_first->longName) + " takes " + std::string(m_first->noun);
            return;
        }
        // Tests the mark and not the text, so an empty first directory also counts as given.
        if (line.given.has(Choice::GameDirectory)) {
            m_result.error = "more than one game directory given ('" + line.choices.gameDirectory +
                             "' and '" + arg + "')";
            return;
        }
        line.choices.gameDirectory = arg;
        line.given.add(Choice::GameDirectory);
    }

    void longOption(const std::string& arg) {
        // Only the first "=" splits: "--x=a=b" gives the name "--x" and the value "a=b". Without
        // one, equals is npos and the substr() below yields the whole argument.
        const std::size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        // Cutting two characters relies on run() passing only arguments that start with "--".
        const Option* option = findLong(std::string_view(name).substr(2));
        if (option == nullptr) {
            m_result.error = "unknown option '" + name + "'";
        } else if (!allowed(*option, name)) {
            return;
        } else if (option->kind == ValueKind::None) {
            // An "=" with nothing after it is refused as well.
            if (equals != std::string::npos) {
                m_result.error = "option " + name + " takes no value";
            } else {
                apply(*option, {});
            }
        } else if (equals != std::string::npos) {
            // "--x=" hands over an empty value and does not fall back to the next argument.
            apply(*option, {arg.substr(equals + 1)});
        } else if (m_at + 1 < m_args.size()) {
            // The next argument is taken whatever it looks like, even when it starts with "-".
            apply(*option, {m_args[++m_at]});
        } else {
            m_result.error = "option " + name + " needs a value";
        }
    }

    // Short options may be grouped (-rq); one that takes a value takes the rest of the argument
    // (-mdest), or else the next argument.
    void shortOptions(const std::string& arg) {
        for (std::size_t k = 1; k < arg.size() && m_result.error.empty(); ++k) {
            const std::string name = std::string("-") + arg[k];
            const Option* option = findShort(arg[k]);
            if (option == nullptr) {
                m_result.error = "unknown option '" + name + "'";
            } else if (!allowed(*option, name)) {
                return;
            } else if (option->kind == ValueKind::None) {
                apply(*option, {});
            } else if (k + 1 < arg.size()) {
                // For "-mdest", k is 1 and the value is "dest". Returning is essential: the
                // remaining letters belong to the value and must not be read as options.
                apply(*option, {arg.substr(k + 1)});
                return;
            } else if (m_at + 1 < m_args.size()) {
                // Reached only at the last letter, so the group ends here: in "-rm dest" the "r"
                // is applied first, then "m" takes "dest".
                apply(*option, {m_args[++m_at]});
            } else {
                m_result.error = "option " + name + " needs a value";
            }
        }
    }

    // Stores one option's effect. `values` must hold what the option's kind calls for and is empty
    // for one without a value. Options sharing a `sets` entry write the same field, so the last
    // one typed wins.
    void apply(const Option& option, const std::vector<std::string>& values) {
        int number = 0;
        if (!values.empty()) {
            // Checked before anything is stored, so a refused value leaves the command line as it
            // was. Only the first value is examined, and `number` is filled for a Number option
            // alone.
            m_result.error = valueProblem(option, values[0], number);
            if (!m_result.error.empty()) {
                return;
            }
        }
        CommandLine& line = m_result.commandLine;
        switch (option.sets) {
            case Sets::Mode:
                line.choices.mode = conversionModeAt(findWord(option, values[0])->value);
                line.given.add(Choice::Mode);
                break;
            case Sets::Destination:
                line.choices.destination = values[0];
                line.given.add(Choice::Destination);
                break;
            case Sets::Rename:
                line.choices.rename = option.turnsOn;
                line.given.add(Choice::Rename);
                break;
            case Sets::Template:
                // An empty template is none: --no-template says that. Any other is checked only
                // where the mode uses it, as -d is (choicechecks.h).
                if (option.turnsOn && values[0].empty()) {
                    m_result.error = nameTemplateRefusal(values[0]).value_or("");
                    return;
                }
                // The value is read only when turning on, because the option that turns the
                // template off may come with no values to index.
                line.choices.nameTemplate = option.turnsOn ? values[0] : std::string();
                line.given.add(Choice::Template);
                break;
            case Sets::KeepOriginal:
                line.choices.keepOriginal = option.turnsOn;
                line.given.add(Choice::KeepOriginal);
                break;
            case Sets::Format:
                line.choices.format = static_cast<OutputFormat>(findWord(option, values[0])->value);
                line.given.add(Choice::Format);
                break;
            case Sets::Quality:
                line.choices.quality = number;
                line.given.add(Choice::Quality);
                break;
            case Sets::TimeInPicture:
                line.choices.timeInPicture = option.turnsOn;
                line.given.add(Choice::TimeInPicture);
                break;
            case Sets::Quiet:
                // This and the jobs, dry run and watch settings have no entry in Choice, so they
                // are not marked in `given`.
                line.quiet = option.turnsOn;
                break;
            case Sets::Jobs:
                // The range check in valueProblem() comes before this cast to unsigned. Assigning
                // also makes the optional hold a value, which tells a typed number from none.
                line.jobs = static_cast<unsigned>(number);
                break;
            case Sets::DryRun:
                line.dryRun = option.turnsOn;
                break;
            case Sets::Watch:
                line.watch = option.turnsOn;
                break;
            case Sets::Help:
                // The action is a single field, so the last option to set it decides.
                line.action = Action::Help;
                break;
            case Sets::Version:
                line.action = Action::Version;
                break;
            case Sets::ListGames:
                line.action = Action::ListGames;
                break;
            case Sets::File:
                line.action = Action::File;
                // The order typed is input, then output. at() throws std::out_of_range should the
                // table ever give this option fewer than two values.
                line.inputFile = values.at(0);
                line.outputFile = values.at(1);
                break;
        }
    }

    const std::vector<std::string>& m_args;
    const Option* m_first = nullptr;  // the option standing first, when one does
    std::size_t m_at = 0;
    ParseResult m_result;
};

}  // namespace

// `args` must not include the program's name, as an option that has to stand first is looked for
// at index 0.
ParseResult parseCommandLine(const std::vector<std::string>& args) {
    return Parser(args).run();
}

}  // namespace pelliwick::cli
