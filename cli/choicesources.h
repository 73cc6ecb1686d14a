// The one set of choices a run takes: what the command line gave, and for the rest what the window
// saved, as its Go button would take it (so that the two front ends installed side by side work
// alike), or with no saved settings the defaults (mode here, no renaming) and the one game found.
// Each choice remembers whether it came from the settings file, so that a message about it can
// name the file. Never fails: an unreadable settings file gives the defaults.
#pragma once

#include <string>
#include <vector>

#include "choices/choices.h"
#include "cli/commandline.h"
#include "discovery/foundinstall.h"

namespace pelliwick::cli {

struct SettledChoices {
    Choices choices;
    ChoiceSet given;         // by the command line
    ChoiceSet fromSettings;  // by the settings file
    // The settings file read, or where it was looked for; empty when every choice was given and
    // it was not looked for.
    std::string settingsFile;
    bool settingsFound = false;
    // The file is there but holds nothing the choices are read from (no section of ours, or none
    // of its values): it is taken as no saved settings, and said to be so.
    bool settingsEmpty = false;
    std::string settingsSection;
    // The game folder found when neither the command line nor the settings gave one.
    std::string gameFound;
    // Why $WINEPREFIX was refused (it is relative), when it was; to be said at once.
    std::string prefixRefusal;

    bool hasGameDirectory() const {
        return given.has(Choice::GameDirectory) || fromSettings.has(Choice::GameDirectory) ||
               !gameFound.empty();
    }
    // " (saved in /…/pelliwick.INI)" when the choice came from the settings file, else nothing.
    std::string origin(Choice choice) const;
    // "settings from FILE", "no saved settings (looked for FILE)" or, for a file that yields
    // nothing, "no saved settings in FILE: it holds no [SECTION] values"; empty when the file was
    // not looked for.
    std::string settingsLine() const;
    // "game folder: FOLDER" as it stands on disk, with where it came from when not given: " (saved
    // in FILE)", " (the one game found)".
    std::string gameLine() const;
};

// Reads the settings file the window keeps beside this program unless the command line gave every
// choice.
SettledChoices settleChoices(const CommandLine& commandLine);

// With no game folder given nor saved: every install found, the game folder and type taken from
// the one when there is exactly one.
std::vector<FoundInstall> takeTheOnlyInstall(SettledChoices& settled);

// A saved game folder that names no folder ("/", or nothing): what the window keeps after a start
// that found no game.
bool isNoGameChosen(const SettledChoices& settled);

}  // namespace pelliwick::cli
