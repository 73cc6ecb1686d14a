// The conversion run: lists the game's screenshot bitmaps ("system/shot*.bmp" under the game
// directory), then its PNG screenshots ("system/screenshots/shot*.png"), each handled as a bitmap
// is, and, by the conversion mode, converts each to a JPEG beside itself, converts it into
// the destination directory, or moves it there; optionally names each result after the bitmap's
// last-write time; deletes a bitmap only once its result is on disk. Never writes over a file.
#pragma once

#include <string>
#include <vector>

#include "convert/bmptojpg.h"
#include "convert/conversionhost.h"

namespace pelliwick {

// What became of one bitmap; reported to an observer without changing what the run does.
enum class BitmapResult {
    Converted,  // a JPEG is in place and the bitmap was deleted
    Moved,      // the bitmap itself is in the destination
    Failed,     // an error was caught for it; `error` holds its message
    Kept,       // no error, but the bitmap stays (its result is not in place, or it vanished)
};

struct BitmapOutcome {
    std::string source;
    std::string target;  // the result's final path (may be empty when none was chosen)
    BitmapResult result = BitmapResult::Kept;
    std::string error;  // Failed: the error's message; Kept: why the bitmap stayed
};

class RunObserver {
public:
    virtual ~RunObserver() = default;
    virtual void bitmapHandled(const BitmapOutcome& outcome) = 0;
};

// Full paths of the entries matching the mask's name pattern in its folder part, folders
// included, in listing order. A missing folder gives an empty list.
std::vector<std::string> findFiles(const std::string& mask);

// The run's last status text: "Converted n of n files." when every listed bitmap was converted or
// moved, else how many were and what became of the rest ("Converted 2 of 3 files; 1 failed.").
std::string finalStatusText(std::size_t listed, std::size_t failed, std::size_t kept);

// The message of EFolderBusy when another program's run works on the same screenshots.
inline constexpr const char* kAnotherRun = "Another run is converting these screenshots";

// Runs to the end; a failed bitmap never makes it fail. Every result is made whole and flushed
// before it gets a name, and gets the first free name with a call that never replaces; a bitmap is
// deleted only when this run's own result is on disk and the bitmap is still the file that was
// read. A bitmap still being written, or a link in the move mode, is kept for a later run.
// One run at a time per game folder, across programs: while another holds it, EFolderBusy
// (kAnotherRun) and nothing is touched. Errors outside the per-bitmap steps (memory exhausted,
// or one thrown by the host's message pump) end the run and pass to the caller.
void convertScreenshots(ConversionHost& host, TBmpToJpeg& converter,
                        RunObserver* observer = nullptr);

}  // namespace pelliwick
