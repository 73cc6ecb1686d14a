/*
 * Applies the header's one-character lowerAscii to whole strings, either in a lowered copy or
 * pairwise without building one.
 */
#include "base/asciicase.h"

#include <algorithm>

namespace pelliwick {

std::string lowerAscii(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        c = lowerAscii(c);
    }
    return result;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    // Giving both end iterators makes texts of different lengths unequal.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

}  // namespace pelliwick
