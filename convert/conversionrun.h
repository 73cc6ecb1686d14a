// The conversion run: lists the game's screenshot bitmaps ("system/shot*.bmp" under the game
// directory), then its PNG screenshots ("system/screenshots/shot*.png"), each handled as a bitmap
// is, and, by the conversion mode, converts each to a JPEG beside itself, converts it into
// the destination directory, or moves it there; optionally names each result after the bitmap's
// last-write time; deletes a bitmap only once its result is on disk. Never writes over a file.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "picture/bmptojpg.h"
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

// Told of each bitmap in list order, on the thread that called convertScreenshots.
class RunObserver {
public:
    virtual ~RunObserver() = default;
    // Once the list is made, before the first bitmap; `listed` is how many it holds.
    virtual void runStarted(std::size_t listed) { static_cast<void>(listed); }
    virtual void bitmapHandled(const BitmapOutcome& outcome) = 0;
};

// Asks a run to stop from any thread, or from a signal handler: the bitmaps already being read
// are finished and committed, the others are not touched.
class RunStop {
public:
    void request() noexcept { m_requested.store(true, std::memory_order_relaxed); }
    bool requested() const noexcept { return m_requested.load(std::memory_order_relaxed); }

private:
    static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler sets it");
    std::atomic<bool> m_requested{false};
};

// The most bitmaps read and encoded at once.
inline constexpr unsigned kMaxJobs = 8;
// As many as the machine has cores, at most kMaxJobs.
unsigned defaultJobs();

struct RunOptions {
    // How many bitmaps are read and encoded at once. 1 handles one bitmap after another,
    // reading the host's choices again before each; more read them once, when the run starts.
    unsigned jobs = 1;
    const RunStop* stop = nullptr;
};

// What a run did, counted as the observer is told.
struct RunSummary {
    std::size_t listed = 0;
    std::size_t converted = 0;  // converted or moved
    std::size_t failed = 0;
    std::size_t kept = 0;
    bool stopped = false;  // a stop left bitmaps that were never started
};

// Full paths of the entries matching the mask's name pattern in its folder part, folders
// included, in listing order. A missing folder gives an empty list.
std::vector<std::string> findFiles(const std::string& mask);

// The run's last status text: "Converted n of n files." when every listed bitmap was converted or
// moved, else how many were and what became of the rest ("Converted 2 of 3 files; 1 failed.").
std::string finalStatusText(std::size_t listed, std::size_t failed, std::size_t kept);

// The last status text of a run that was stopped: "Stopped: converted 5 of 40 files.", with the
// bitmaps that failed or were kept owned up to as in finalStatusText.
std::string stoppedStatusText(const RunSummary& summary);

// The message of EFolderBusy when another program's run works on the same screenshots.
inline constexpr const char* kAnotherRun = "Another run is converting these screenshots";

// Runs to the end; a failed bitmap never makes it fail. Every result is made whole and flushed
// before it gets a name, and gets the first free name with a call that never replaces; a bitmap is
// deleted only when this run's own result is on disk and the bitmap is still the file that was
// read. A bitmap still being written, or a link in the move mode, is kept for a later run.
// One run at a time per game folder, across programs: while another holds it, EFolderBusy
// (kAnotherRun) and nothing is touched. Errors outside the per-bitmap steps (memory exhausted,
// or one thrown by the host's message pump) end the run and pass to the caller; what was being
// read then is dropped unnamed, its bitmap untouched.
// With options.jobs above 1 the bitmaps are read and encoded on that many threads (the converter
// passed in then serves none of them), a few ahead of the one being committed; each result is
// still named, flushed and its bitmap deleted in list order on the calling thread, so every result
// gets the name a one-at-a-time run gives on the same folder. The host and the observer are only
// ever called on the calling thread. A stop requested through options.stop ends the run before
// the next bitmap is started (jobs 1) or once the ones already started are committed.
RunSummary convertScreenshots(ConversionHost& host, TBmpToJpeg& converter,
                              RunObserver* observer = nullptr, const RunOptions& options = {});

}  // namespace pelliwick
