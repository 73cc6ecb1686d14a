// The rule for selecting a radio item from code, shared by the Qt radio group and the plain C++
// stand-ins of the tests: the value is clamped to -1 .. count-1, and the group's click handler runs
// exactly when the clamped value differs from the current selection and is not -1.
#pragma once

namespace pelliwick {

struct RadioSelectionChange {
    int newIndex;     // the selection after the call
    bool changed;     // the stored selection changed
    bool runHandler;  // the group's click handler must run
};

RadioSelectionChange selectRadioItem(int currentIndex, int itemCount, int requested);

}  // namespace pelliwick
