/*
 * Builds the --help text and the line said when a command line cannot be used. helpText joins its
 * parts in a fixed order: usage lines, a block of prose, one entry per option laid out by
 * helpEntry from the option table, and a closing block. usageError prints to standard error and
 * hands back the exit status, so a caller can report and return in one statement. Nothing here
 * keeps state between calls.
 */
#include "cli/help.h"

#include <cstdio>

#include "cli/printable.h"
#include "cli/program.h"

namespace pelliwick::cli {

namespace {

// Where each option's help starts.
constexpr std::size_t kHelpColumn = 20;

// The lines are broken by hand, as nothing wraps them later. The text ends in one newline, and
// helpText adds the blank line after it.
constexpr const char* kAbout =
    "Converts the screenshots (system/shot*.bmp, system/screenshots/shot*.png) of the\n"
    "game in GAME_DIR to JPEG files (or PNG, WebP, AVIF or JPEG XL), or moves them,\n"
    "then deletes each screenshot whose result is in place; each result keeps its\n"
    "screenshot's time as its file time. Never writes over a file: a taken name gets\n"
    "a number (Shot0001_1.jpg).\n";

// The defaults and exit statuses here are plain prose, not derived from the constants the code
// uses, so a change to one has to be made in the other too. main prints the text with fputs, so
// the percent signs in the template example stand for themselves.
constexpr const char* kAfterOptions =
    "What is not given is taken from the settings the pelliwick window saved, as its Go\n"
    "button would take them: the game folder, the destination, the mode, the rename\n"
    "choice, the format with its quality (a saved quality goes with the saved format),\n"
    "the time in the picture, the name template and whether originals are kept\n"
    "(without saved settings: mode here, no renaming, JPEG at quality 90, no time\n"
    "inside, no template, each screenshot deleted once its result is in place). The\n"
    "settings file read is named on standard error, and again in any message about a\n"
    "value that came from it. An option given that the mode does not use (-d or\n"
    "--template in mode here, --keep-original in any mode but dest) is said to go\n"
    "unused.\n"
    "Without GAME_DIR and without saved settings, the one install found (see\n"
    "--list-games) is converted; when several are found, they are listed on standard\n"
    "error and nothing is done.\n"
    "\n"
    "Names are printed as they stand on disk, with control characters and bytes that\n"
    "are not UTF-8 shown as \\xNN and a backslash as \\\\.\n"
    "\n"
    "An archive by game and date, each screenshot kept beside its JPEG (with\n"
    "--dry-run first, to see where each would go):\n"
    "  pelliwick-convert -m dest -d ~/Pictures/UT --keep-original \\\n"
    "      --template '{game}/%Y/%m/%Y-%m-%d_%H%M%S'\n"
    "\n"
    "Exit status: 0 when every bitmap was handled, 1 when any failed or was kept, or\n"
    "the destination cannot be written (nothing was touched), 2 when the command line\n"
    "was not understood, a folder is missing, no game was chosen yet, the name\n"
    "template is refused (empty, absolute, with \"..\" or an empty folder name, or\n"
    "making too long a name), or the screenshots would be moved into the game's own\n"
    "folder (nothing was touched), 3 when another run was converting the same\n"
    "screenshots (nothing was touched), 130 or 143 when stopped by Ctrl-C or TERM\n"
    "(the bitmaps in hand were finished; with --watch such a stop ends with 0). A\n"
    "dry run ends with 0 once it has said what would become of each screenshot, also\n"
    "of those that would fail or stay.\n";

}  // namespace

// For --mode MODE the left part is 2 + 4 + 6 + 5 = 17 characters, so 3 spaces bring its help to
// the column at 20. --format FORMAT comes to 21, so its help starts on the next line.
std::string helpEntry(const Option& option) {
    std::string entry = "  ";
    // Four spaces stand in for "-m, " so that the long names line up. The std::string around "-"
    // is needed: a bare literal plus a char would be pointer arithmetic.
    entry += option.shortName != '\0' ? std::string("-") + option.shortName + ", " : "    ";
    entry += "--" + std::string(option.longName);
    if (!option.argument.empty()) {
        entry += " " + std::string(option.argument);
    }
    const std::string indent(kHelpColumn, ' ');
    // A left part of exactly 20 characters also breaks the line, since no space would be left
    // before the help.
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

// The usage lines are written by hand, while the entries come from the table: a new option gets
// its entry by itself but has to be added to the usage here.
std::string helpText() {
    const std::string program = kProgram;
    std::string text = "Usage: " + program +
                       " [-m here|dest|move] [-d DIR] [-r|--no-rename] [--format FORMAT]\n"
                       "       [--quality Q] [--time-in-picture|--no-time-in-picture] [-q] [-j N]\n"
                       "       [--template TEMPLATE|--no-template]\n"
                       "       [--keep-original|--no-keep-original] [--dry-run]\n"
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
    // The problem goes in through %s, never as the format, so a percent sign in it is not read as
    // a conversion.
    std::fprintf(stderr, "%s: %s; try '%s --help'\n", kProgram, printable(problem).c_str(),
                 kProgram);
    return kUsage;
}

}  // namespace pelliwick::cli
