// A conversion asked for on the command line, one run or a watch: the choices settled
// (choicesources.h) and checked (choicechecks.h) before anything is touched, the settings file
// consulted named, what goes unused said, then the run (or the dry run) or the watch. Returns the
// exit status: 2 when the choices cannot run, 1 when the destination cannot be written (both with
// nothing touched), else the run's or the watch's own.
#pragma once

#include "cli/commandline.h"

namespace pelliwick::cli {

int runConversion(const CommandLine& commandLine);

}  // namespace pelliwick::cli
