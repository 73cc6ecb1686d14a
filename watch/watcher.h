// The watcher: converts a game's screenshots that are there, then each new one as soon as the game
// has finished writing it, until it is asked to stop. It waits in poll() on inotify, the stop
// signal and one timer, so an idle watcher takes no CPU.
//
// The game's `system` folder and its `Screenshots` folder are watched for files closed after
// writing and files renamed into them; the game folder (or, while it is missing, the nearest
// folder above it that exists) for `system` coming, going or being replaced. A pass caused by new
// screenshots handles just those, in name order; everything is looked at only at the start, after
// the kernel's queue overflowed, once a folder was replaced, after another run let the folders go,
// and when room may be back. The folders' names are read once and kept up from the events, so a
// pass costs the same in a folder of 50,000 files as in an empty one. Every pass is one ordinary
// conversion run with its every rule.
//
// A screenshot whose conversion failed of itself (it is broken, too large, or its encoder ran out
// of memory: a failure without a system error number) would fail again as it stands: later passes
// pass over it, untouched and unsaid, while it is still the file that failed (its identity, as
// Folder::matches compares it). Its writer's closing it, its coming anew, any other change to it,
// or the next watch tries it again. A failure with a system error number is one of the folder the
// results go to (no room, no permission), which may mend while the screenshot stays as it is: such
// a screenshot is tried again as before, and so is one kept for a later run.
//
// A screenshot still short of its whole that nothing holds open is looked at again by the timer
// once it has stayed unchanged long enough to be converted as it stands (convert/screenshotfile.h).
// When the results' folder is full, that is said once; new screenshots then wait, and everything
// is looked at again when there may be room (a new screenshot comes, or every few minutes), with
// no line for each screenshot that waits.
#pragma once

#include <string>

#include "choices/choices.h"
#include "convert/conversionrun.h"
#include "convert/tally.h"
#include "watch/stopsignal.h"

namespace pelliwick {

class WatchObserver : public RunObserver {
public:
    // After each pass that handled at least one screenshot, the last one too when a stop ended it.
    virtual void batchDone(const RunSummary& batch) = 0;
    // Another run holds the folder; the watcher tries again as soon as it lets go.
    virtual void waiting(const std::string& reason) = 0;
    // The folder the results go to is full (`folder` as on disk): said once, until there is room.
    virtual void destinationFull(const std::string& folder) { static_cast<void>(folder); }
};

// How often a full folder is looked at for room when no screenshot comes to prompt it.
inline constexpr int kRoomCheckSeconds = 5 * 60;

// Runs until `stop` is requested, then finishes the screenshots in hand and returns. Each pass
// reads and encodes up to `jobs` screenshots at once, named in list order as one run does, with
// the choices given, as one run takes them; the observer's status texts are those of each pass.
// Errors: ERefusedChoice when the choices would move screenshots into the folders watched (before
// anything is watched or touched); EInOutError when the folders cannot be watched; errors that end
// a run (memory exhausted) pass to the caller.
void watchScreenshots(const Choices& choices, const StopSignal& stop,
                      WatchObserver* observer = nullptr, unsigned jobs = 1);

}  // namespace pelliwick
