// The running executable's own full path.
#pragma once

#include <string>

namespace pelliwick {

// The full path of the running program (/proc/self/exe), or empty when it cannot be read.
std::string executablePath();

}  // namespace pelliwick
