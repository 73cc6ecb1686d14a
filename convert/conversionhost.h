// What the conversion run needs of the window that drives it, and nothing more. The main window
// implements it with widgets; the command line and the tests implement it in plain C++.
#pragma once

#include "choices/choices.h"

#include <string>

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
    // Repaints the window at once.
    virtual void repaintNow() = 0;
    // Handles every pending window event and returns. May start another run (Go during a run).
    virtual void processMessages() = 0;
};

}  // namespace pelliwick
