// A screenshot as a run finds it: opened once, without blocking, and told apart from one that its
// game is still writing. The same open file is then read, and its identity decides whether the
// bitmap may go once its result is in place.
#pragma once

#include <sys/stat.h>

#include <string>

#include "os/uniquefd.h"

namespace pelliwick {

struct OpenedScreenshot {
    UniqueFd fd;            // invalid when it could not be opened (errno then says why)
    struct stat status {};  // of the open file
    // Not empty when the file is still being written and must wait for a later run: another
    // program holds it open for writing; or, changed within the last minute, a bitmap (".bmp") is
    // shorter than the size its header declares (a writer that reopens it to append piece by
    // piece) or too short yet to hold a header, and a PNG (".png") does not end in its IEND chunk
    // yet.
    std::string stillBeingWritten;
};

// Opens the file at `path` (a host path as it stands on disk) for reading, following a link.
OpenedScreenshot openScreenshot(const std::string& path);

// True when `path` still leads to the file that was opened (same file, size and last write), so
// that what was read is what would be deleted.
bool stillTheSameFile(const std::string& path, const struct stat& opened);

}  // namespace pelliwick
