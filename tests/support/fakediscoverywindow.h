// Test material for discovery: a plain C++ window that follows the radio selection rule, beside the
// shared temporary folders and Wine prefixes built in them.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "choices/radioselection.h"
#include "discovery/discoveryhost.h"
#include "support/tempdir.h"
#include "support/wineprefixfixture.h"

namespace pelliwick::testing {

// The main window as far as discovery sees it.
class FakeDiscoveryHost : public DiscoveryHost {
public:
    std::string gameDirectory;
    std::string destination;
    int selectedGameType = 0;
    int handlerRuns = 0;  // showGameType, from the rule or called directly
    std::optional<bool> gameChoiceEnabled;
    std::optional<bool> searchVisible;
    std::vector<std::string> informationShown;

    std::string gameDirectoryText() const override { return gameDirectory; }
    void setGameDirectoryText(const std::string& text) override { gameDirectory = text; }
    void setDestinationDirectoryText(const std::string& text) override { destination = text; }
    GameType gameType() const override { return gameTypeAt(selectedGameType); }
    void selectGameType(int index) override {
        const auto change = selectRadioItem(selectedGameType, 2, index);
        selectedGameType = change.newIndex;
        if (change.runHandler) {
            showGameType();
        }
    }
    void showGameType() override { ++handlerRuns; }
    void setGameChoiceEnabled(bool enabled) override { gameChoiceEnabled = enabled; }
    void setSearchButtonVisible(bool visible) override { searchVisible = visible; }
    void information(const std::string& text) override { informationShown.push_back(text); }
};

}  // namespace pelliwick::testing
