// The running executable's own full path, and the path it was started by.
#pragma once

#include <string>
#include <string_view>

namespace pelliwick {

// The full path of the running program (/proc/self/exe), or empty when it cannot be read.
std::string executablePath();

// The path the program was started by (its argv[0]), made absolute against `currentFolder` when
// relative, with "." components and doubled delimiters dropped. A link in it is kept, not
// followed: the folder a link to the program lies in is what it tells. Empty for a text without
// a "/" (a bare name the shell found through PATH, whose folder is unknown) and when a relative
// text meets an unknown (empty) current folder.
std::string startedByPath(std::string_view argv0, std::string_view currentFolder);

}  // namespace pelliwick
