// --file IN OUT: converts one bitmap to one JPEG, replacing OUT only once the new JPEG is whole (a
// link at OUT is refused). A failure is said as "pelliwick-convert: IN: message"; the exit status
// is 0, or 1 on a failure.
#pragma once

#include <string>

namespace pelliwick::cli {

int convertOneFile(const std::string& input, const std::string& output);

}  // namespace pelliwick::cli
