// What loading and saving the settings need of the main window.
#pragma once

#include "choices/choices.h"

#include <string>

namespace pelliwick {

// What the confirmation box gave. Closing it by its title bar gives neither answer, and each
// caller acts only on the one answer it tests.
enum class Answer {
    Yes,
    No,
    None,
};

class SettingsHost {
public:
    virtual ~SettingsHost() = default;

    virtual std::string gameDirectoryText() const = 0;
    virtual void setGameDirectoryText(const std::string& text) = 0;
    virtual std::string destinationDirectoryText() const = 0;
    virtual void setDestinationDirectoryText(const std::string& text) = 0;
    // Selections follow the radio selection rule: clamped, handler only on a real change.
    virtual ConversionMode conversionMode() const = 0;
    virtual void selectConversionMode(int index) = 0;
    virtual GameType gameType() const = 0;
    virtual void selectGameType(int index) = 0;
    virtual bool renameChecked() const = 0;
    virtual void setRenameChecked(bool checked) = 0;
    // Converting new screenshots as they come; a window without the choice keeps it off.
    virtual bool autoConvertChecked() const { return false; }
    virtual void setAutoConvertChecked(bool /*checked*/) {}
    // The confirmation box.
    virtual Answer ask(const std::string& question) = 0;
    // True only for the answer Yes.
    bool confirm(const std::string& question) { return ask(question) == Answer::Yes; }
};

}  // namespace pelliwick
