// The main window in plain C++, for every layer that drives it: the conversion run, the settings,
// discovery and the start-up sequence. One stand-in, so that each layer's tests see the window
// the same way the program does.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "choices/radioselection.h"
#include "convert/conversionhost.h"
#include "startup/startuphost.h"

namespace pelliwick::test {

// The window's state as the real window holds it, with its item counts (three conversion modes,
// two game types) and the radio selection rule; it starts as the real window does, and records
// what was done to it.
class FakeWindow : public StartupHost, public ConversionHost {
public:
    std::string gameDirectory;
    std::string destination;
    int mode = 0;
    int type = 0;
    bool rename = false;
    bool autoConvert = false;
    std::string searchCaption = "&Search For UT";
    // The last value set, nothing before the first call: the window starts with the game choice
    // enabled and Search hidden.
    std::optional<bool> gameChoiceEnabled;
    std::optional<bool> searchVisible;
    std::vector<std::string> statusTexts;

    // Questions are answered from `answers` in turn, then with `defaultAnswer`.
    std::deque<Answer> answers;
    Answer defaultAnswer = Answer::No;
    std::vector<std::string> questions;
    std::vector<std::string> informationShown;
    // Each list of installs offered to pick from, and the index the user picks (nothing: declined).
    std::vector<std::vector<FoundInstall>> installChoices;
    std::optional<std::size_t> pickedInstall = 0;

    std::vector<std::string> changes;      // calls of the settings' setters, in order
    std::vector<int> modeHandlerRuns;      // the selection each handler run saw
    std::vector<int> typeHandlerRuns;      // showGameType, from the rule or called directly
    std::function<void(int)> modeHandler;  // extra work of the conversion-mode handler
    // Runs as the run announces each screenshot ("Converting i of n files."), with i: what
    // another program or the user does while a run goes on.
    std::function<void(int)> onProgress;

    bool isGameChoiceEnabled() const { return gameChoiceEnabled.value_or(true); }
    bool isSearchButtonVisible() const { return searchVisible.value_or(false); }

    std::string gameDirectoryText() const override { return gameDirectory; }
    void setGameDirectoryText(const std::string& text) override {
        changes.push_back("game directory");
        gameDirectory = text;
    }
    std::string destinationDirectoryText() const override { return destination; }
    void setDestinationDirectoryText(const std::string& text) override {
        changes.push_back("destination");
        destination = text;
    }
    ConversionMode conversionMode() const override { return conversionModeAt(mode); }
    void selectConversionMode(int index) override {
        changes.push_back("conversion mode");
        const RadioSelectionChange change = selectRadioItem(mode, 3, index);
        mode = change.newIndex;
        if (change.runHandler) {
            modeHandlerRuns.push_back(mode);
            if (modeHandler) {
                modeHandler(mode);
            }
        }
    }
    GameType gameType() const override { return gameTypeAt(type); }
    void selectGameType(int index) override {
        changes.push_back("game type");
        const RadioSelectionChange change = selectRadioItem(type, 2, index);
        type = change.newIndex;
        if (change.runHandler) {
            showGameType();
        }
    }
    void showGameType() override {
        typeHandlerRuns.push_back(type);
        if (type == 0) {
            searchCaption = "Search For UT2003";
        } else if (type == 1) {
            searchCaption = "Search For UT";
        }
    }
    int gameTypeCount() const override { return 2; }
    std::string gameTypeItemText(int index) const override {
        return index == 0 ? "Unreal Tournament 2003" : "Unreal Tournament";
    }
    bool renameChecked() const override { return rename; }
    void setRenameChecked(bool checked) override {
        changes.push_back("rename");
        rename = checked;
    }
    bool autoConvertChecked() const override { return autoConvert; }
    void setAutoConvertChecked(bool checked) override {
        changes.push_back("auto convert");
        autoConvert = checked;
    }
    void setGameChoiceEnabled(bool enabled) override { gameChoiceEnabled = enabled; }
    void setSearchButtonVisible(bool visible) override { searchVisible = visible; }

    Answer ask(const std::string& question) override {
        questions.push_back(question);
        if (answers.empty()) {
            return defaultAnswer;
        }
        const Answer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void information(const std::string& text) override { informationShown.push_back(text); }
    std::optional<std::size_t> chooseInstall(const std::vector<FoundInstall>& installs) override {
        installChoices.push_back(installs);
        return pickedInstall;
    }

    void setStatusText(const std::string& text) override {
        statusTexts.push_back(text);
        if (onProgress && text.starts_with("Converting ")) {
            onProgress(std::stoi(text.substr(11)));
        }
    }
};

}  // namespace pelliwick::test
