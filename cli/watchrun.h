// The watch: converts what is there, then each new screenshot as soon as the game has written it,
// at low priority, until Ctrl-C or TERM. Each result is one line on standard output ("converted
// SRC -> TARGET"); failures and screenshots kept go to standard error as in one run, a screenshot
// still being written as a note that it waits. Returns the exit status: 0 once stopped, 1 when
// the folders cannot be watched or the watch could not go on, 2 when the core refused the choices.
#pragma once

#include "choices/choices.h"
#include "cli/progress.h"

namespace pelliwick::cli {

int watchConversion(const Choices& choices, unsigned jobs, bool quiet, Progress& progress);

}  // namespace pelliwick::cli
