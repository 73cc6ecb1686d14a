// What the conversion run needs of the window that drives it, and nothing more. The main window
// implements it with widgets; the command line and the tests implement it in plain C++.
#pragma once

#include "choices/choices.h"

#include <string>
#include <utility>

namespace pelliwick {

class ConversionHost {
public:
    virtual ~ConversionHost() = default;

    virtual std::string gameDirectoryText() const = 0;
    virtual void setGameDirectoryText(const std::string& text) = 0;
    virtual std::string destinationDirectoryText() const = 0;
    virtual void setDestinationDirectoryText(const std::string& text) = 0;
    virtual ConversionMode conversionMode() const = 0;
    virtual bool renameChecked() const = 0;
    virtual void setStatusText(const std::string& text) = 0;
};

// The choices one run works with, taken from the window or the command line when it starts.
struct RunChoices {
    std::string gameDirectory;
    std::string destinationDirectory;
    ConversionMode mode = ConversionMode::Here;
    bool rename = false;
};

// A host whose choices are fixed when the run starts, for runs that must not read controls as
// they go: on a thread of their own, or from the command line. The directory texts the run gives
// back are kept; status texts go nowhere unless a front end says more.
class FixedChoicesHost : public ConversionHost {
public:
    explicit FixedChoicesHost(RunChoices choices) : m_choices(std::move(choices)) {}

    std::string gameDirectoryText() const override { return m_choices.gameDirectory; }
    void setGameDirectoryText(const std::string& text) override { m_choices.gameDirectory = text; }
    std::string destinationDirectoryText() const override { return m_choices.destinationDirectory; }
    void setDestinationDirectoryText(const std::string& text) override {
        m_choices.destinationDirectory = text;
    }
    ConversionMode conversionMode() const override { return m_choices.mode; }
    bool renameChecked() const override { return m_choices.rename; }
    void setStatusText(const std::string&) override {}

private:
    RunChoices m_choices;
};

}  // namespace pelliwick
