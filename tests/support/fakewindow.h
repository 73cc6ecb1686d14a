// A window stand-in for the conversion run, an observer that records outcomes, and a game
// folder laid out with real bitmaps.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "convert/conversionrun.h"
#include "os/clock.h"
#include "os/filesystem.h"
#include "support/files.h"
#include "support/tempdir.h"

namespace pelliwick::test {

class FakeHost : public ConversionHost {
public:
    std::string gameDirectory;
    std::string destinationDirectory;
    int mode = 0;
    bool rename = false;
    std::vector<std::string> statusTexts;
    int repaints = 0;
    int pumps = 0;
    // Runs inside the message pump, with the pump's count (1 for the first pump).
    std::function<void(int)> onPump;

    std::string gameDirectoryText() const override { return gameDirectory; }
    void setGameDirectoryText(const std::string& text) override { gameDirectory = text; }
    std::string destinationDirectoryText() const override { return destinationDirectory; }
    void setDestinationDirectoryText(const std::string& text) override {
        destinationDirectory = text;
    }
    ConversionMode conversionMode() const override { return conversionModeAt(mode); }
    bool renameChecked() const override { return rename; }
    void setStatusText(const std::string& text) override { statusTexts.push_back(text); }
    void repaintNow() override { ++repaints; }
    void processMessages() override {
        ++pumps;
        if (onPump) {
            onPump(pumps);
        }
    }
};

class RecordingObserver : public RunObserver {
public:
    std::vector<BitmapOutcome> outcomes;
    void bitmapHandled(const BitmapOutcome& outcome) override { outcomes.push_back(outcome); }
};

// UTC seconds of a local wall-clock time as the run will read it (the offset in force now).
inline std::int64_t utcForLocal(std::int64_t localAsIfUtc) {
    return localAsIfUtc - SystemClock().utcOffsetSecondsNow();
}

}  // namespace pelliwick::test
