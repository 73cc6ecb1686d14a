// Shared pieces of the settings tests: a plain C++ main window that follows the radio selection
// rule and records what was done to it, beside the shared temporary folders and file helpers.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "choices/radioselection.h"
#include "settings/settingshost.h"
#include "support/files.h"
#include "support/tempdir.h"

namespace pelliwick::testing {

// The main window as far as the settings are concerned. Item counts as in the real window: three
// conversion modes, two game types.
class FakeSettingsHost : public SettingsHost {
public:
    std::string gameDirectory;
    std::string destination;
    int mode = 0;
    int type = 0;
    bool rename = false;

    bool answerYes = false;
    std::vector<std::string> questions;
    std::vector<std::string> changes;  // setter calls, in order
    std::vector<int> modeHandlerRuns;  // the selection each handler run saw
    std::vector<int> typeHandlerRuns;
    std::function<void(int)> modeHandler;  // extra work of the conversion-mode handler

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
            typeHandlerRuns.push_back(type);
        }
    }
    bool renameChecked() const override { return rename; }
    void setRenameChecked(bool checked) override {
        changes.push_back("rename");
        rename = checked;
    }
    Answer ask(const std::string& question) override {
        questions.push_back(question);
        return answerYes ? Answer::Yes : Answer::No;
    }
};

}  // namespace pelliwick::testing
