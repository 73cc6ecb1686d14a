// pelliwick-convert: Pelliwick's command-line front end. It drives the same conversion run as
// the window, with the command line in place of the window's controls.
//   pelliwick-convert [-m here|dest|move] [-d DIR] [-r|--no-rename] [--format FORMAT]
//                     [--quality Q] [--time-in-picture|--no-time-in-picture] [-q] [-j N]
//                     [--template TEMPLATE|--no-template]
//                     [--keep-original|--no-keep-original] [--dry-run] [--watch] [GAME_DIR]
//   pelliwick-convert --file IN.bmp OUT [--quality Q] [--time-in-picture|--no-time-in-picture]
//   pelliwick-convert --list-games
//   pelliwick-convert --help | --version
// The exit statuses are those of program.h, told in --help and the man page.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/commandline.h"
#include "cli/conversion.h"
#include "cli/help.h"
#include "cli/listgames.h"
#include "cli/program.h"
#include "cli/singlefile.h"
#include "version/versionreader.h"

int main(int argc, char** argv) {
    using namespace pelliwick::cli;
    // A reader that goes away (output piped into head) ends what is printed, never a run midway:
    // each write there fails with EPIPE instead, and the run commits everything it started.
    std::signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string> args(argv + 1, argv + argc);
    const ParseResult parsed = parseCommandLine(args);
    if (!parsed.error.empty()) {
        return usageError(parsed.error);
    }
    const CommandLine& commandLine = parsed.commandLine;
    switch (commandLine.action) {
        case Action::Help:
            std::fputs(helpText().c_str(), stdout);
            return kSucceeded;
        case Action::Version:
            std::printf("%s %s\n", kProgram, pelliwick::ownFileVersion().c_str());
            return kSucceeded;
        case Action::File:
            return convertOneFile(commandLine);
        case Action::ListGames:
            return listGames();
        case Action::Run:
            break;
    }
    return runConversion(commandLine);
}
