// AutostartEntry: "Start at login" as the desktop's autostart entry of ours, a desktop entry named
// after the application in the user's autostart folder ($XDG_CONFIG_HOME/autostart/, by default
// ~/.config/autostart/) that starts the program with --minimized. Only an entry this program wrote
// (a regular file, never a link, that carries our mark) is ever replaced or removed: a file of
// anyone else's under that name, such as a copy of the menu's entry a settings tool put there, is
// left as it is, and the action that would change it rests.
#pragma once

#include <string>

namespace pelliwick::gui {

class AutostartEntry {
public:
    enum class State {
        Absent,   // nothing under the name
        Ours,     // the entry this program wrote
        Foreign,  // anything else: another's entry, a link, a folder
    };

    // The entry in `folder` for the program at `executable` (an absolute path).
    AutostartEntry(std::string folder, std::string executable);
    // The user's autostart folder as the environment names it; empty when no home is known.
    static std::string userFolder();

    const std::string& path() const { return m_path; }
    State state() const;
    // Whether the desktop starts the program at login through this entry, ours or another's (a
    // foreign entry that hides itself does not start it).
    bool startsAtLogin() const;
    // The entry as this program writes it.
    std::string contents() const;

    // Writes our entry, with the autostart folder as needed (one of ours already there that starts
    // another executable is written anew). Errors: EFCreateError "Cannot create file %s" when the
    // file or its folder cannot be written or a foreign file stands under the name; nothing is
    // left of a half-written entry.
    void enable() const;
    // Removes our entry; nothing when there is none or the file is foreign. Never fails: an entry
    // that cannot be removed stays, and state() tells.
    void disable() const;

private:
    std::string m_folder;
    std::string m_path;
    std::string m_executable;
};

}  // namespace pelliwick::gui
