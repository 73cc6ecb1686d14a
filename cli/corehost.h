// Where the command line's one set of Choices meets the core's run and watch, which still take
// their choices through a ConversionHost (convert/conversionhost.h): a host fixed to the choices
// as the run starts, whose status texts go to the progress lines. The only glue to that
// interface; when the run takes Choices itself, this is what goes.
#pragma once

#include <string>

#include "choices/choices.h"
#include "cli/progress.h"
#include "convert/conversionhost.h"

namespace pelliwick::cli {

class CommandLineHost : public FixedChoicesHost {
public:
    CommandLineHost(const Choices& choices, Progress& progress)
        : FixedChoicesHost(
              RunChoices{choices.gameDirectory, choices.destination, choices.mode, choices.rename}),
          m_progress(progress) {}

    void setStatusText(const std::string& text) override { m_progress.status(text); }

private:
    Progress& m_progress;
};

}  // namespace pelliwick::cli
