// What the conversion run reports, kept for the test to check: each screenshot's outcome and each
// status text, with hooks for what another program or the user does while a run goes on.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "convert/conversionrun.h"

namespace pelliwick::test {

class RecordingObserver : public RunObserver {
public:
    std::vector<ScreenshotOutcome> outcomes;
    std::vector<std::string> statusTexts;
    std::vector<std::string> notices;
    // Runs once the list is made, before any screenshot is read: what another program does
    // between the listing and a screenshot's turn.
    std::function<void()> onListed;
    // Runs as the run announces each screenshot ("Converting i of n files."), with i.
    std::function<void(int)> onProgress;

    void runStarted(std::size_t) override {
        if (onListed) {
            onListed();
        }
    }
    void screenshotHandled(const ScreenshotOutcome& outcome) override {
        outcomes.push_back(outcome);
    }
    void noticed(const std::string& text) override { notices.push_back(text); }
    void statusChanged(const std::string& text) override {
        statusTexts.push_back(text);
        if (onProgress && text.starts_with("Converting ")) {
            onProgress(std::stoi(text.substr(11)));
        }
    }
};

}  // namespace pelliwick::test
