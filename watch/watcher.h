// The watcher: converts a game's screenshots that are there, then each new one as soon as the game
// has finished writing it, until it is asked to stop. It waits in poll() on inotify and the stop
// signal, so an idle watcher takes no CPU; there is no timer.
//
// The game's `system` folder and its `Screenshots` folder are watched for files closed after
// writing and files renamed into them; the game folder (or, while it is missing, the nearest
// folder above it that exists) for `system` coming, going or being replaced. Each time the watched
// folders change, they are watched anew and everything is looked at again, so nothing that came
// meanwhile is missed. Every pass is one ordinary conversion run with its every rule: a bitmap
// still short of the size its header declares stays until its writer closes it again.
#pragma once

#include <cstddef>
#include <string>

#include "picture/bmptojpg.h"
#include "convert/conversionhost.h"
#include "convert/conversionrun.h"
#include "watch/stopsignal.h"

namespace pelliwick {

// What one pass over the folders came to.
struct WatchBatch {
    std::size_t converted = 0;
    std::size_t moved = 0;
    std::size_t failed = 0;
    std::size_t kept = 0;
    std::string resultFolder;  // where the last result of the pass went (empty when none)
};

class WatchObserver : public RunObserver {
public:
    // After each pass that handled at least one screenshot, the last one too when a stop ended it.
    virtual void batchDone(const WatchBatch& batch) = 0;
    // Another run holds the folder; the watcher tries again as soon as it lets go.
    virtual void waiting(const std::string& reason) = 0;
};

// Runs until `stop` is requested, then finishes the screenshots in hand and returns. Each pass
// reads and encodes up to `jobs` screenshots at once, named in list order as one run does. The host
// gives the game folder, the destination, the mode and the rename choice, as for one run; its
// status texts are those of each pass. Throws EInOutError when the folders cannot be watched or
// the destination would feed the watch (moving into the very folder watched); errors that end a
// run (memory exhausted) pass to the caller.
void watchScreenshots(ConversionHost& host, TBmpToJpeg& converter, const StopSignal& stop,
                      WatchObserver* observer = nullptr, unsigned jobs = 1);

}  // namespace pelliwick
