// The command line of pelliwick-convert read from argv through the option table (options.h): long
// options as "--x VALUE" or "--x=VALUE", short ones as "-x VALUE" or "-xVALUE" and grouped ("-rq"),
// "--" before an operand that starts with "-". What it asks the core for is the core's own
// Choices, each remembered as given or not, so that what was not given can come from the settings
// the window saved (choicesources.h); the command line's own settings stand beside them. Every
// problem is one line of text, with the user's words as typed (to be made printable).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "choices/choices.h"

namespace pelliwick::cli {

enum class Action { Run, File, Help, Version, ListGames };

// The choices a command line can give.
enum class Choice {
    GameDirectory,
    Destination,
    Mode,
    Rename,
    Format,
    Quality,
    TimeInPicture,
    Template,
    KeepOriginal
};

class ChoiceSet {
public:
    void add(Choice choice) { m_bits |= bit(choice); }
    bool has(Choice choice) const { return (m_bits & bit(choice)) != 0; }

private:
    static unsigned bit(Choice choice) { return 1u << static_cast<unsigned>(choice); }
    unsigned m_bits = 0;
};

struct CommandLine {
    Action action = Action::Run;
    // Only the choices in `given` were given; the others hold the defaults.
    Choices choices;
    ChoiceSet given;
    bool quiet = false;
    // How many screenshots are converted at once (1 to kMaxJobs); not given: defaultJobs().
    std::optional<unsigned> jobs;
    bool watch = false;      // go on converting each new screenshot until stopped
    bool dryRun = false;     // say what would become of each screenshot, change nothing
    std::string inputFile;   // --file
    std::string outputFile;  // --file
};

struct ParseResult {
    CommandLine commandLine;
    std::string error;  // set when the command line was not understood
};

ParseResult parseCommandLine(const std::vector<std::string>& args);

}  // namespace pelliwick::cli
