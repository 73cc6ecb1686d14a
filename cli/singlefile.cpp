#include "cli/singlefile.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string_view>

#include "cli/printable.h"
#include "cli/program.h"
#include "os/processors.h"
#include "picture/pictureconverter.h"

namespace pelliwick::cli {

int convertOneFile(const CommandLine& commandLine) {
    const Choices& choices = commandLine.choices;
    FileConversion conversion;
    conversion.encoding.format = choices.format;
    conversion.encoding.quality = choices.quality;
    // One picture alone: the encoders that can share it out take every processor we may use.
    conversion.encoding.threads = usableProcessors();
    conversion.timeInPicture = choices.timeInPicture;
    PictureConverter converter;
    try {
        converter.convertFile(commandLine.inputFile, commandLine.outputFile, conversion);
        return kSucceeded;
    } catch (const std::exception& error) {
        std::string message = error.what();
        // The system's reason is said as a run says it.
        if (converter.systemError() != 0) {
            const std::string reason = std::strerror(converter.systemError());
            if (!std::string_view(message).ends_with(reason)) {
                message += ": " + reason;
            }
        }
        std::fprintf(stderr, "%s: %s: %s\n", kProgram, printable(commandLine.inputFile).c_str(),
                     printable(message).c_str());
        return kFailed;
    }
}

}  // namespace pelliwick::cli
