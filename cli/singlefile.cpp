/*
 * Runs one conversion and turns its outcome into an exit status; a standard exception ends here as
 * one line on standard error, with path and message escaped for the terminal.
 */
#include "cli/singlefile.h"

#include <cstdio>
#include <exception>

#include "cli/printable.h"
#include "cli/program.h"
#include "picture/pictureconverter.h"

namespace pelliwick::cli {

int convertOneFile(const std::string& input, const std::string& output) {
    try {
        PictureConverter converter;
        converter.convertFile(input, output);
        return kSucceeded;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s: %s\n", kProgram, printable(input).c_str(),
                     printable(error.what()).c_str());
        return kFailed;
    }
}

}  // namespace pelliwick::cli
