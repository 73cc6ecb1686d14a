#include "cli/singlefile.h"

#include <cstdio>
#include <exception>

#include "cli/printable.h"
#include "cli/program.h"
#include "convert/conversionrun.h"
#include "os/processors.h"
#include "picture/pictureconverter.h"

namespace pelliwick::cli {

int convertOneFile(const CommandLine& commandLine) {
    const Choices& choices = commandLine.choices;
    FileConversion conversion;
    conversion.encoding = encodingOf(choices);
    // One picture alone: the encoders that can share it out take every processor we may use.
    conversion.encoding.threads = usableProcessors();
    conversion.timeInPicture = choices.timeInPicture;
    PictureConverter converter;
    try {
        converter.convertFile(commandLine.inputFile, commandLine.outputFile, conversion);
        return kSucceeded;
    } catch (const std::exception& error) {
        // The system's reason is said as a run says it.
        const std::string message = withSystemReason(error.what(), converter.systemError());
        std::fprintf(stderr, "%s: %s: %s\n", kProgram, printable(commandLine.inputFile).c_str(),
                     printable(message).c_str());
        return kFailed;
    }
}

}  // namespace pelliwick::cli
