// --file IN OUT: converts one bitmap to one picture file in the format OUT's extension names (the
// parser has checked it), at the quality given and with the time inside when asked, replacing OUT
// only once the new file is whole (a link at OUT is refused). The result keeps IN's last-write
// time. A failure is said as "pelliwick-convert: IN: message", with the system's reason when
// there is one; the exit status is 0, or 1 on a failure.
#pragma once

#include "cli/commandline.h"

namespace pelliwick::cli {

int convertOneFile(const CommandLine& commandLine);

}  // namespace pelliwick::cli
