/*
 * Reads the arguments in one pass into a plain value and supplies the help text; neither function
 * prints or exits, so acting on the result is the caller's part.
 */
#include "gui/startoptions.h"

namespace pelliwick::gui {

StartOptions parseStartOptions(const std::vector<std::string_view>& args) {
    StartOptions options;
    // Set by the first --help, -h or --version, so a later one cannot replace it: "--version
    // --help" gives Version. --minimized is matched without regard to it, so "--help --minimized"
    // sets both fields.
    bool decided = false;
    for (const std::string_view arg : args) {
        // Nothing after a bare -- is read: "-- --help" still gives OpenWindow.
        if (arg == "--") {
            break;
        }
        if (arg == "--minimized") {
            options.minimized = true;
        } else if (!decided && (arg == "--help" || arg == "-h")) {
            options.action = StartOptions::Action::Help;
            decided = true;
        } else if (!decided && arg == "--version") {
            options.action = StartOptions::Action::Version;
            decided = true;
        }
    }
    return options;
}

std::string startHelpText() {
    // Spelled by hand, apart from the comparisons in parseStartOptions: an option added or renamed
    // there must be changed here too.
    return "Usage: pelliwick [--minimized]\n"
           "       pelliwick --help | --version\n"
           "\n"
           "Pelliwick's window: converts or moves the screenshots of Unreal Tournament and\n"
           "Unreal Tournament 2003, on Go or as the game writes them. Started again while it\n"
           "runs, it brings the window that runs to the front.\n"
           "\n"
           "Options:\n"
           "      --minimized   start in the tray when new screenshots are converted\n"
           "                    automatically and the desktop has a tray, else minimised\n"
           "  -h, --help        show this help and exit\n"
           "      --version     show the version and exit\n"
           "\n"
           "The command line's own tool is pelliwick-convert.\n";
}

}  // namespace pelliwick::gui
