// The command line of pelliwick-convert: what it asks for, read from argv, with every problem
// reported as one line of text.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "choices/choices.h"

namespace pelliwick::cli {

enum class Action { Run, File, Help, Version, ListGames };

struct Options {
    Action action = Action::Run;
    // Not given: the mode and rename flag the window saved, as its Go button would use them.
    std::optional<ConversionMode> mode;
    std::optional<bool> rename;
    bool quiet = false;
    // How many bitmaps are converted at once (1 to kMaxJobs); not given: as many as cores.
    std::optional<unsigned> jobs;
    bool watch = false;  // --watch: go on converting each new screenshot until stopped
    std::optional<std::string> gameDirectory;
    std::optional<std::string> destinationDirectory;
    std::string bmpFile;   // --file only
    std::string jpegFile;  // --file only
};

struct ParseResult {
    Options options;
    std::string error;  // set when the command line was not understood
};

ParseResult parseCommandLine(const std::vector<std::string>& args);

// The conversion mode named on the command line ("here", "dest", "move"), or nothing.
std::optional<ConversionMode> modeFromName(const std::string& name);

}  // namespace pelliwick::cli
