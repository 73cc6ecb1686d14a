// What the conversion run reports of each bitmap, kept for the test to check.
#pragma once

#include <vector>

#include "convert/conversionrun.h"

namespace pelliwick::test {

class RecordingObserver : public RunObserver {
public:
    std::vector<BitmapOutcome> outcomes;
    void bitmapHandled(const BitmapOutcome& outcome) override { outcomes.push_back(outcome); }
};

}  // namespace pelliwick::test
