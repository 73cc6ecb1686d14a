/*
 * Works out the outcome of a selection as a plain value, leaving the caller to apply it.
 */
#include "choices/radioselection.h"

#include <algorithm>

namespace pelliwick {

RadioSelectionChange selectRadioItem(int currentIndex, int itemCount, int requested) {
    // For an empty group both bounds are -1, so the range stays valid.
    const int clamped = std::clamp(requested, -1, std::max(itemCount - 1, -1));
    if (clamped == currentIndex) {
        return {currentIndex, false, false};
    }
    return {clamped, true, clamped >= 0};
}

}  // namespace pelliwick
