// Error kinds of the program. Every failure is raised as one of these, carrying the message text
// that the user sees in the error box or that the command line prints.
#pragma once

#include <stdexcept>
#include <string>

namespace pelliwick {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string message() const { return what(); }
};

#define PELLIWICK_EXCEPTION(Name, Base)                              \
    class Name : public Base {                                       \
    public:                                                          \
        explicit Name(const std::string& message) : Base(message) {} \
    }

PELLIWICK_EXCEPTION(EStreamError, Exception);
PELLIWICK_EXCEPTION(EFCreateError, EStreamError);  // "Cannot create file %s"
PELLIWICK_EXCEPTION(EFOpenError, EStreamError);    // "Cannot open file %s"
PELLIWICK_EXCEPTION(EReadError, EStreamError);     // "Stream read error"
PELLIWICK_EXCEPTION(EWriteError, EStreamError);    // "Stream write error"
PELLIWICK_EXCEPTION(EInvalidGraphic, Exception);   // "Bitmap image is not valid", unknown extension
PELLIWICK_EXCEPTION(EJPEG, EInvalidGraphic);       // "JPEG error #%d"
PELLIWICK_EXCEPTION(EOutOfMemory, Exception);
PELLIWICK_EXCEPTION(EEncoderFailed, Exception);      // "The %s encoder failed (...)"
PELLIWICK_EXCEPTION(EInOutError, Exception);         // "Unable to create directory"
PELLIWICK_EXCEPTION(ERegistryException, Exception);  // "Invalid data type for '%s'"
PELLIWICK_EXCEPTION(EIniFileException, Exception);   // "Unable to write to %s"
PELLIWICK_EXCEPTION(EFolderBusy, Exception);         // another run works on the same folder
PELLIWICK_EXCEPTION(ERefusedChoice, Exception);      // choices that would do harm, refused up front

#undef PELLIWICK_EXCEPTION

// Replaces the first "%s" (or "%d") of a message pattern; the patterns are the program's own.
std::string formatMessage(const std::string& pattern, const std::string& value);

}  // namespace pelliwick
