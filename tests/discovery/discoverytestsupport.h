// Test material for discovery: temporary folders, Wine prefixes built in them (registry files in
// Wine's format, dosdevices links, game files), and a plain C++ window that follows the radio
// selection rule.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "discovery/discoveryhost.h"
#include "platform/radioselection.h"

namespace pelliwick::testing {

class TempFolder {
public:
    TempFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "pelliwick-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            throw std::runtime_error("mkdtemp failed");
        }
        m_path = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& relative) const { return m_path + "/" + relative; }

    // Writes a file (creating its folders) with the exact bytes given.
    std::string write(const std::string& relative, const std::string& content = "") const {
        const std::filesystem::path target = m_path + "/" + relative;
        std::filesystem::create_directories(target.parent_path());
        std::ofstream(target, std::ios::binary) << content;
        return target.string();
    }
    std::string folder(const std::string& relative) const {
        std::filesystem::create_directories(m_path + "/" + relative);
        return m_path + "/" + relative;
    }
    void link(const std::string& relative, const std::string& target) const {
        const std::filesystem::path at = m_path + "/" + relative;
        std::filesystem::create_directories(at.parent_path());
        std::filesystem::create_directory_symlink(target, at);
    }

private:
    std::string m_path;
};

// A registry file as Wine writes it: header, the relative-to comment, the architecture line, then
// the keys given.
inline std::string wineRegistry(const std::string& keys) {
    return "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win32\n\n" + keys;
}

// One key with its time lines and the given value lines.
inline std::string wineKey(const std::string& name, const std::string& values) {
    return "[" + name + "] 1797359440\n#time=1d9b3c6f1e2a4b0\n" + values + "\n";
}

inline const std::string kUt2003CommandKey =
    "Software\\\\Classes\\\\UT2003.Map\\\\Shell\\\\open\\\\command";
inline const std::string kUnrealCommandKey =
    "Software\\\\Classes\\\\Unreal.Map\\\\Shell\\\\open\\\\command";

// The main window as far as discovery sees it.
class FakeDiscoveryHost : public DiscoveryHost {
public:
    std::string gameDirectory;
    std::string destination;
    int selectedGameType = 0;
    int handlerRuns = 0;  // RadioGroupVersionClick, from the rule or called directly
    std::optional<bool> gameChoiceEnabled;
    std::optional<bool> searchVisible;
    std::vector<std::string> informationShown;

    std::string gameDirectoryText() const override { return gameDirectory; }
    void setGameDirectoryText(const std::string& text) override { gameDirectory = text; }
    void setDestinationDirectoryText(const std::string& text) override { destination = text; }
    int gameType() const override { return selectedGameType; }
    void selectGameType(int index) override {
        const auto change = selectRadioItem(selectedGameType, 2, index);
        selectedGameType = change.newIndex;
        if (change.runHandler) {
            RadioGroupVersionClick();
        }
    }
    void RadioGroupVersionClick() override { ++handlerRuns; }
    void setGameChoiceEnabled(bool enabled) override { gameChoiceEnabled = enabled; }
    void setSearchButtonVisible(bool visible) override { searchVisible = visible; }
    void information(const std::string& text) override { informationShown.push_back(text); }
};

}  // namespace pelliwick::testing
