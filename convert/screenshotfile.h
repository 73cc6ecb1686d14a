// A screenshot as a run finds it: opened once, without blocking, and told apart from one that its
// game is still writing. The same open file is then read, and its identity decides whether the
// screenshot may go once its result is in place.
//
// A screenshot still short of its whole (a bitmap shorter than the size its header declares or too
// short for a header, a PNG without its end chunk) waits while anything holds it open and while it
// keeps changing; it is converted as it stands (the whole rows it holds; kept when it holds none)
// only once it has stayed unchanged for kQuietSeconds. A writer that reopens the file to append
// each piece may pause that long between pieces without losing the rest of its picture; a game that
// crashed while saving leaves a screenshot that is still converted within the session. A last-write
// time still to come was set, not stamped by a write, so the change time tells the last change
// instead.
#pragma once

#include <sys/stat.h>

#include <ctime>
#include <string>

#include "os/uniquefd.h"

namespace pelliwick {

class Folder;

// How long a screenshot short of its whole must stay unchanged before it is converted as it stands.
inline constexpr std::time_t kQuietSeconds = 10 * 60;

struct OpenedScreenshot {
    UniqueFd fd;            // invalid when it could not be opened (errno then says why)
    struct stat status {};  // of the open file
    // Not empty when the file is still being written and must wait for a later run: another
    // program holds it open for writing, or it is short of its whole (see above).
    std::string stillBeingWritten;
    // For a screenshot short of its whole that nothing holds open: when it will have stayed
    // unchanged for kQuietSeconds, if nothing touches it meanwhile (seconds since 1970); 0 else.
    std::time_t lookAgainAt = 0;
};

// Opens the entry `name` of `folder` for reading,
// following a link, never waiting on it, and tells it apart as it stands at `now` (seconds since
// 1970; a test gives another moment).
OpenedScreenshot openScreenshot(const Folder& folder, const std::string& name,
                                std::time_t now = std::time(nullptr));

// Whether the file opened as `shot` from the entry `name` of `folder` still holds what it held
// when it was opened: on its descriptor, the same size and last-write time and, while the name
// still leads to it, the same change time. A game that truncates its file and writes it again
// keeps the inode and may keep the size, but its writes move the change time, so a picture read
// across such a rewrite (part old, part new or missing) is told from one read whole. Once another
// file took the name (a screenshot saved anew) or none stands there, the name's going is what moved
// the change time; what was read is then whole and its only copy, and what stands under the name
// is the removal's to tell (screenshotremoval.h). False too when the descriptor cannot be looked
// at.
bool unchangedSinceOpened(const Folder& folder, const std::string& name,
                          const OpenedScreenshot& shot);

}  // namespace pelliwick
