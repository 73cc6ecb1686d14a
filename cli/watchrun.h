// The watch: converts what is there, then each new screenshot as soon as the game has written it,
// at low priority, until Ctrl-C or TERM. Each result is one line on standard output ("converted
// SRC -> TARGET", and " (original kept as PATH)" when the screenshot stands beside it); failures
// and screenshots kept go to standard error as in one run, a screenshot still being written as a
// note that it waits. Returns the exit status: 0 once stopped, 1 when
// the folders cannot be watched or the watch could not go on, 2 when the core refused the choices.
#pragma once

#include <optional>

#include "choices/choices.h"
#include "cli/choicesources.h"
#include "cli/commandline.h"
#include "cli/progress.h"

namespace pelliwick::cli {

// A watch started before a game is chosen (the user unit at the first login after installing, or
// before the window first found the game) waits for the window to save one in the settings file
// instead of ending, since nothing would start it again: with no GAME_DIR given, while the saved
// game folder is none ("/") or, without one saved, no single game is found. It says so once, and
// takes the settings again each time the file is written. Nothing when the watch may go on (with
// `settled` as it now stands), else the exit status: 0 when stopped while it waited, 1 when the
// settings file's folder cannot be watched.
std::optional<int> waitForAGame(const CommandLine& commandLine, SettledChoices& settled,
                                Progress& progress);

int watchConversion(const Choices& choices, unsigned jobs, bool quiet, Progress& progress);

}  // namespace pelliwick::cli
