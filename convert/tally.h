// What became of each screenshot of a run, told as it happens and counted, with the texts that
// sum a run up. The window, the command line and the watcher all count and word it this way.
#pragma once

#include <cstddef>
#include <ctime>
#include <optional>
#include <string>

#include "os/fileidentity.h"

namespace pelliwick {

enum class ScreenshotResult {
    Converted,  // its result is in place and the screenshot was deleted
    Moved,      // the screenshot itself is in the destination
    Failed,     // an error was caught for it; `error` holds its message
    Kept,       // no error, but the screenshot stays (its result is not in place, or it changed)
};

struct ScreenshotOutcome {
    std::string source;  // the screenshot's path as it stood on disk
    std::string target;  // the result's final path (may be empty when none was chosen)
    // Where the screenshot itself stands now, kept beside its result; empty when it was not kept.
    std::string kept;
    ScreenshotResult result = ScreenshotResult::Kept;
    std::string error;  // Failed: the error's message; Kept: why the screenshot stayed
    // The system's error number behind a failure when there is one (ENOSPC for a full disk),
    // else 0. A failure of the screenshot's own (its reading, decoding or encoding) has none: a
    // failure with one is of the folder the result goes to, and may mend without the screenshot.
    int errorNumber = 0;
    // Kept as still being written though nothing holds it open: when it will have stayed
    // unchanged long enough to be converted as it stands (seconds since 1970); 0 otherwise.
    std::time_t lookAgainAt = 0;
    // The screenshot as it was when it was opened to be read or moved; nothing when it was not
    // opened (it could not be, or it is a link in the move mode).
    std::optional<FileIdentity> read;
};

// Told of each screenshot in list order, on the thread that runs the conversion.
class RunObserver {
public:
    virtual ~RunObserver() = default;
    // Once the list is made, before the first screenshot; `listed` is how many it holds.
    virtual void runStarted(std::size_t listed) { static_cast<void>(listed); }
    virtual void screenshotHandled(const ScreenshotOutcome& outcome) = 0;
    // What the window's status bar says: before each screenshot ("Converting 3 of 12 files."),
    // and how the run ended.
    virtual void statusChanged(const std::string& text) { static_cast<void>(text); }
    // Something about the run as a whole the user should know, said once ("The file system of
    // ... does not keep ...").
    virtual void noticed(const std::string& text) { static_cast<void>(text); }
};

// Why a screenshot failed or stayed, as a person reads it: its message, with the system's reason
// behind it when there is one the message does not say already ("Cannot create file /d/a.jpg: No
// such file or directory").
std::string fullReason(const ScreenshotOutcome& outcome);
// The message with the system's reason for `errorNumber` behind it, unless the message ends with
// that reason already; the message alone for 0.
std::string withSystemReason(std::string message, int errorNumber);

// The count of what became of the screenshots handled.
struct RunSummary {
    std::size_t listed = 0;
    std::size_t converted = 0;
    std::size_t moved = 0;
    std::size_t failed = 0;
    std::size_t kept = 0;
    bool stopped = false;      // a stop left screenshots that were never started
    std::string resultFolder;  // where the last result went (empty when none did)

    void count(const ScreenshotOutcome& outcome);
    std::size_t handled() const { return converted + moved; }
    bool any() const { return handled() + failed + kept > 0; }
    // "3 converted, 0 moved, 1 failed, 0 kept."
    std::string text() const;
};

// The run's last status text: "Converted n of n files." when every listed screenshot was converted
// or moved, else how many were and what became of the rest ("Converted 2 of 3 files; 1 failed.").
std::string finalStatusText(std::size_t listed, std::size_t failed, std::size_t kept);

// The last status text of a run that was stopped: "Stopped: converted 5 of 40 files.", with the
// screenshots that failed or were kept owned up to as in finalStatusText.
std::string stoppedStatusText(const RunSummary& summary);

// "Converting 3 of 12 files.", before the third of twelve.
std::string progressStatusText(std::size_t position, std::size_t listed);

}  // namespace pelliwick
