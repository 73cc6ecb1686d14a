// A window stand-in for the conversion run, an observer that records outcomes, and a game
// folder laid out with real bitmaps.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "convert/conversionrun.h"
#include "platform/filesystem.h"
#include "platform/testtempdir.h"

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
    int conversionMode() const override { return mode; }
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

// A valid uncompressed 24-bit bitmap of the given size, rows padded to four bytes.
inline std::string tinyBitmap(std::uint32_t width = 3, std::uint32_t height = 2) {
    const std::uint32_t stride = (width * 3 + 3) / 4 * 4;
    const std::uint32_t dataSize = stride * height;
    std::string bmp;
    auto put16 = [&](std::uint32_t v) {
        bmp += static_cast<char>(v & 0xff);
        bmp += static_cast<char>((v >> 8) & 0xff);
    };
    auto put32 = [&](std::uint32_t v) {
        put16(v & 0xffff);
        put16(v >> 16);
    };
    bmp += "BM";
    put32(54 + dataSize);
    put32(0);
    put32(54);
    put32(40);
    put32(width);
    put32(height);
    put16(1);
    put16(24);
    put32(0);
    put32(dataSize);
    put32(2835);
    put32(2835);
    put32(0);
    put32(0);
    for (std::uint32_t i = 0; i < dataSize; ++i) {
        bmp += static_cast<char>(i * 37 % 251);
    }
    return bmp;
}

inline bool isJpeg(const std::string& path) {
    const std::string data = readFile(path);
    return data.size() > 4 && data.compare(0, 2, "\xFF\xD8") == 0 &&
           data.compare(data.size() - 2, 2, "\xFF\xD9") == 0;
}

// UTC seconds of a local wall-clock time as the run will read it (the offset in force now).
inline std::int64_t utcForLocal(std::int64_t localAsIfUtc) {
    return localAsIfUtc - SystemClock().utcOffsetSecondsNow();
}

}  // namespace pelliwick::test
