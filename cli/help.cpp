#include "cli/help.h"

#include <cstdio>

#include "cli/printable.h"
#include "cli/program.h"

namespace pelliwick::cli {

namespace {

// Where each option's help starts.
constexpr std::size_t kHelpColumn = 20;

constexpr const char* kAbout =
    "Converts the screenshots (system/shot*.bmp, system/screenshots/shot*.png) of the\n"
    "game in GAME_DIR to JPEG files (or PNG, WebP, AVIF or JPEG XL), or moves them,\n"
    "then deletes each screenshot whose result is in place; each result keeps its\n"
    "screenshot's time as its file time. Never writes over a file: a taken name gets\n"
    "a number (Shot0001_1.jpg).\n";

constexpr const char* kAfterOptions =
    "What is not given is taken from the settings the pelliwick window saved, as its Go\n"
    "button would take them: the game folder, the destination, the mode, the rename\n"
    "choice, the format with its quality (a saved quality goes with the saved format)\n"
    "and the time in the picture (without saved settings: mode here, no renaming,\n"
    "JPEG at quality 90, no time inside). The settings file read is named on standard\n"
    "error, and again in any message about a value that came from it.\n"
    "Without GAME_DIR and without saved settings, the one install found (see\n"
    "--list-games) is converted; when several are found, they are listed on standard\n"
    "error and nothing is done.\n"
    "\n"
    "Names are printed as they stand on disk, with control characters and bytes that\n"
    "are not UTF-8 shown as \\xNN and a backslash as \\\\.\n"
    "\n"
    "Exit status: 0 when every bitmap was handled, 1 when any failed or was kept, or\n"
    "the destination cannot be written (nothing was touched), 2 when the command line\n"
    "was not understood, a folder is missing, no game was chosen yet, or the\n"
    "screenshots would be moved into the game's own folder (nothing was touched),\n"
    "3 when another run was converting the same screenshots (nothing was touched),\n"
    "130 or 143 when stopped by Ctrl-C or TERM (the bitmaps in hand were finished;\n"
    "with --watch such a stop ends with 0).\n";

}  // namespace

std::string helpEntry(const Option& option) {
    std::string entry = "  ";
    entry += option.shortName != '\0' ? std::string("-") + option.shortName + ", " : "    ";
    entry += "--" + std::string(option.longName);
    if (!option.argument.empty()) {
        entry += " " + std::string(option.argument);
    }
    const std::string indent(kHelpColumn, ' ');
    entry +=
        entry.size() < kHelpColumn ? std::string(kHelpColumn - entry.size(), ' ') : "\n" + indent;
    for (const char c : option.help) {
        entry += c;
        if (c == '\n') {
            entry += indent;
        }
    }
    return entry + "\n";
}

std::string helpText() {
    const std::string program = kProgram;
    std::string text = "Usage: " + program +
                       " [-m here|dest|move] [-d DIR] [-r|--no-rename] [--format FORMAT]\n"
                       "       [--quality Q] [--time-in-picture|--no-time-in-picture] [-q] [-j N]\n"
                       "       [--watch] [GAME_DIR]\n"
                       "       " +
                       program +
                       " --file IN.bmp OUT [--quality Q]\n"
                       "       [--time-in-picture|--no-time-in-picture]\n"
                       "       " +
                       program + " --list-games\n";
    text += kAbout;
    text += "\n";
    for (const Option& option : allOptions()) {
        text += helpEntry(option);
    }
    text += "\n";
    text += kAfterOptions;
    return text;
}

int usageError(const std::string& problem) {
    std::fprintf(stderr, "%s: %s; try '%s --help'\n", kProgram, printable(problem).c_str(),
                 kProgram);
    return kUsage;
}

}  // namespace pelliwick::cli
