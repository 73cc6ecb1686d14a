// The folders the user running the program owns, as every part of the program finds them.
#pragma once

#include <string>

namespace pelliwick {

// The user's home folder: $HOME when it is an absolute path, else the user's entry in the password
// database (a relative $HOME would move with the working folder); empty when neither is known.
std::string homeFolder();

}  // namespace pelliwick
