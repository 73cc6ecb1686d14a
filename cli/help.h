// The text of --help: the usage lines, what the program does, one entry per option of the table
// (options.h) and what the exit status says; and the line that says a command line was not
// understood. Never fails.
#pragma once

#include <string>

#include "cli/options.h"

namespace pelliwick::cli {

std::string helpText();

// The option's entry: "  -m, --mode MODE   " and its first line of help, each further line
// indented to the same column.
std::string helpEntry(const Option& option);

// Says "pelliwick-convert: PROBLEM; try 'pelliwick-convert --help'" on standard error, the problem
// made printable, and gives the exit status of a usage error.
int usageError(const std::string& problem);

}  // namespace pelliwick::cli
