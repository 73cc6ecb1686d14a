// Ctrl-C and TERM. The first one calls `onSignal`, which asks the run or the watch to stop: the
// screenshots in hand are finished and committed, no other is started. A second one ends the
// program at once; what was not committed then goes with the process, and no screenshot is
// deleted without its result. Never fails.
#pragma once

namespace pelliwick::cli {

void catchInterrupts(void (*onSignal)(int));

}  // namespace pelliwick::cli
