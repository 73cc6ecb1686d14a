// One run over the screenshots that are there, as the window's Go makes it, with a line of
// progress for each and a summary. Ctrl-C or TERM stops it once the screenshots in hand are
// committed. Returns the exit status: 0 when every screenshot was handled, 1 when any failed or
// was kept (or the run could not go on), 2 when the core refused the choices, 3 when another run
// holds the game's screenshots (nothing touched in these two), 128 + the signal when stopped.
//
// A dry run changes nothing: it prints on standard output one line for each screenshot, what would
// become of it ("SOURCE -> TARGET", "SOURCE: kept: REASON", "SOURCE: failed: REASON"), even with
// -q, then on standard error the summary worded as what would happen, and ends with 0 once it has
// said all (2, 3 and 128 + the signal as above).
#pragma once

#include "choices/choices.h"
#include "cli/progress.h"

namespace pelliwick::cli {

int convertOnce(const Choices& choices, unsigned jobs, bool dryRun, Progress& progress);

}  // namespace pelliwick::cli
