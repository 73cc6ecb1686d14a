// The folders the user running the program owns, as every part of the program finds them.
#pragma once

#include <string>
#include <string_view>

namespace pelliwick {

// The user's home folder: $HOME when it is an absolute path, else the user's entry in the password
// database (a relative $HOME would move with the working folder); empty when neither is known.
std::string homeFolder();

// A folder as the user typed it, with a leading "~" standing alone or before a "/" read as the
// home folder, as a shell reads it ("~/Pictures/UT" is homeFolder() + "/Pictures/UT"). Any other
// text, "~user" and "a/~" among them, is the path itself, and so is "~" when the home folder is
// not known. Every folder the user types or the settings file holds goes through this, so that
// none becomes a folder named "~" in the working folder.
std::string withHomeExpanded(std::string_view path);

}  // namespace pelliwick
