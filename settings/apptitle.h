// The application title, derived once from the executable's file name, and the settings section
// named after it. The title is also the caption of the program's information and error boxes.
#pragma once

#include <string>
#include <string_view>

namespace pelliwick {

// The executable's file name cut at its first "." with every character but the first lower-cased
// (ASCII only, so bytes of other characters pass unchanged): "/opt/PELLIWICK.EXE" gives
// "Pelliwick", "pelliwick.exe" gives "pelliwick". Never fails; an empty name gives "".
std::string applicationTitle(std::string_view executablePath);

// "<title> Settings".
std::string settingsSectionName(std::string_view title);

}  // namespace pelliwick
