// Loading the user's choices from the settings file at start-up and saving them when the window
// goes. Both open the file only for the length of the call.
#pragma once

#include <string_view>

#include "choices/choices.h"
#include "choices/userprompts.h"
#include "settings/settingspath.h"

namespace pelliwick {

inline constexpr std::string_view kCreateDestinationQuestion =
    "Screen Capture Destination Directory Does not exist.  Would you like to create it?";

// Restores the choices when the settings file exists; otherwise changes nothing. The game
// directory defaults to defaultGameDirectory (the host's form of "C:\UT2003\"), the destination to
// the game directory text followed by "ScreenShots/". When the destination is no folder, asks
// whether to create it and on Yes creates it with every missing folder above (a failure to create
// one is not reported).
// Errors: EInOutError "Unable to create directory" for an empty destination and the answer Yes;
// the rename flag, the mode and the game type are then left as they were.
void loadSettings(Choices& choices, UserPrompts& prompts, const SettingsPlace& place,
                  std::string_view defaultGameDirectory);

// Writes the five choices in their fixed order, then whether new screenshots are converted as they
// come, then the output format, its quality and the time in the picture, each only when it is not
// the default (a key that went back to the default is taken out), creating the file, the section
// and the per-user folder as needed; the texts go as they are. Errors: EIniFileException "Unable to
// write to %s" with the file's full path when the file or its folder cannot be written (the file
// then keeps its old content; keys after a failed one are not written). With `trayNoteShown`, it
// also remembers that the window has said it goes on in the tray; a note said before stays said.
void saveSettings(const Choices& choices, const SettingsPlace& place, bool trayNoteShown = false);

// Whether the window has said, once for good, that it goes on in the tray: false when the file or
// the key is not there. Never fails: an unreadable file reads as not said.
bool trayNoteShown(const SettingsPlace& place);

// Creates the destination folder the user agreed to have made, with every folder above it; a
// leading "~" is the home folder (os/userfolders.h).
// Errors: EInOutError "Unable to create directory" for an empty path; any other failure is not
// looked at here (the run says what it cannot write).
void createDestinationFolder(const std::string& folder);

}  // namespace pelliwick
