// What `pelliwick` was asked on its command line, read before anything of Qt is made, so that
// --help and --version print and end without a display and without reaching a window already
// running. Anything else on the line is left to Qt, which takes its own options (-platform,
// -session, …) from it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pelliwick::gui {

struct StartOptions {
    enum class Action { OpenWindow, Help, Version };
    Action action = Action::OpenWindow;
    // The window starts put away: into the tray when it converts new screenshots and the desktop
    // has one, else minimised.
    bool minimized = false;
};

// The first of --help (-h) and --version decides; --minimized may stand anywhere. Never fails.
StartOptions parseStartOptions(const std::vector<std::string_view>& args);

// The text of --help.
std::string startHelpText();

}  // namespace pelliwick::gui
