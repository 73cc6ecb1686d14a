// Every install of the games on the machine: the Wine prefix of the environment and ~/.wine first,
// then each game launcher's places and the native builds, in the fixed order of one table
// (gameplaces.cpp). Bounded: no folder is walked deeper than the table says, no folder's listing
// is read past kMaxEntriesPerFolder names (placereaders.h), and each configuration file is read
// whole only when small (launchers/configfile.h); what cannot be read is passed over.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "discovery/foundinstall.h"
#include "wine/wineprefix.h"

namespace pelliwick {

// Where the places are, passed in so that tests can lay out a home of their own.
struct PlacesEnvironment {
    WineEnvironment wine;    // $WINEPREFIX and the home folder
    std::string dataHome;    // $XDG_DATA_HOME; when not absolute, <home>/.local/share
    std::string configHome;  // $XDG_CONFIG_HOME; when not absolute, <home>/.config
    // The folder the machine-wide places (/opt/..., /usr/local/games/...) hang from: "/" for the
    // machine; empty to search none of them.
    std::string systemRoot;
};

// The environment of the running process.
PlacesEnvironment processPlacesEnvironment();

// How long a search may keep its caller waiting. A place on a mount that does not answer (a
// network share or a library disk gone away) blocks in the kernel, where no limit on entries or
// sizes helps; past this the caller goes on with what was found by then.
inline constexpr std::chrono::milliseconds kPlacesSearchBudget{2000};

// Every install found, in table order, each folder once (by identity: one folder reached through
// two prefixes or a link counts once, where it was first found). Never fails: registry values of
// the wrong type and unreadable, huge or malformed files read as nothing there. The search runs
// on a thread of its own; when it takes longer than `budget`, the installs found by then are
// returned and the thread is left to end by itself once the place it waits on answers.
std::vector<FoundInstall> findAllInstalls(const PlacesEnvironment& environment,
                                          std::chrono::milliseconds budget = kPlacesSearchBudget);

// What findAllInstalls does with the time: runs `search` on a thread of its own, handing it the
// sink for each install it finds, and returns what reached the sink within `budget`, in order.
using InstallSink = std::function<void(const FoundInstall&)>;
std::vector<FoundInstall> collectWithin(std::chrono::milliseconds budget,
                                        std::function<void(const InstallSink&)> search);

// The installs of one game, in the same order.
std::vector<FoundInstall> installsOf(const std::vector<FoundInstall>& installs, GameType game);

}  // namespace pelliwick
