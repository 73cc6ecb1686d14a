// What the conversion run reports of each bitmap, kept for the test to check.
#pragma once

#include <functional>
#include <vector>

#include "convert/conversionrun.h"

namespace pelliwick::test {

class RecordingObserver : public RunObserver {
public:
    std::vector<BitmapOutcome> outcomes;
    // Runs once the list is made, before any screenshot is read: what another program does
    // between the listing and a screenshot's turn.
    std::function<void()> onListed;

    void runStarted(std::size_t) override {
        if (onListed) {
            onListed();
        }
    }
    void bitmapHandled(const BitmapOutcome& outcome) override { outcomes.push_back(outcome); }
};

}  // namespace pelliwick::test
