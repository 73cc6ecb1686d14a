// FileChange: waiting for one file to be written, what a watch started before any game was chosen
// does on the settings file the window writes its choice into. It waits in poll() on inotify and
// the stop signal, so it takes no CPU while nothing happens. It watches from the moment it is
// made: made before the file is read, no change between the reading and the wait is missed.
#pragma once

#include <string>

#include "os/uniquefd.h"
#include "watch/stopsignal.h"

namespace pelliwick {

class FileChange {
public:
    // Watches the folder of the file at `path` (a host path), made first when it is missing so
    // that the file can come into it. Errors: EInOutError "Cannot watch %s" when the kernel gives
    // no watch on the folder.
    explicit FileChange(const std::string& path);

    // Returns true once the file was written and closed, renamed into place or taken away since
    // the watch began or the last wait, or its folder went (the caller looks again, and makes a
    // new FileChange when it must wait on); false once a stop was requested.
    bool wait(const StopSignal& stop);

private:
    std::string m_name;
    UniqueFd m_inotify;
};

}  // namespace pelliwick
