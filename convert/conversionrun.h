// The conversion run: lists the game's screenshots (bitmaps "system/shot*.bmp", then PNGs
// "system/screenshots/shot*.png" under the game directory, each in name order), and by the
// conversion mode converts each to the chosen format beside itself, converts it into the
// destination directory, or moves it there; optionally names each result after the screenshot's
// last-write time; deletes a screenshot only once its result is on disk, and only the very file
// that was read (commit.h). Never writes over a file.
#pragma once

#include <atomic>
#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "choices/choices.h"
#include "convert/commit.h"
#include "convert/screenshotplaces.h"
#include "convert/tally.h"

namespace pelliwick {

// Asks a run to stop from any thread, or from a signal handler: the screenshots the workers hold
// are finished and committed, the others are not touched.
class RunStop {
public:
    RunStop() = default;
    // Asked to stop as well whenever `also` is.
    explicit RunStop(const RunStop* also) : m_also(also) {}

    void request() noexcept { m_requested.store(true, std::memory_order_relaxed); }
    bool requested() const noexcept {
        return m_requested.load(std::memory_order_relaxed) ||
               (m_also != nullptr && m_also->requested());
    }

private:
    static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler sets it");
    std::atomic<bool> m_requested{false};
    const RunStop* m_also = nullptr;
};

// The most screenshots read and encoded at once.
inline constexpr unsigned kMaxJobs = 64;
// The most a run takes unasked. A batch goes faster with each worker up to one a processor, and
// no faster past it, while each worker holds its own picture and encoder: a JPEG XL worker about
// 90 MB for a 1920 x 1080 screenshot (bench/run-jobs.sh). Sixteen is as far as that was measured.
inline constexpr unsigned kMaxDefaultJobs = 16;
// One for each processor this process may use (os/processors.h), at most kMaxDefaultJobs.
unsigned defaultJobs();

// The folders a run works in: the game's screenshot folders and the destination, each opened once
// when a run starts, so that a link swapped in for one of them meanwhile redirects nothing. A
// watch keeps them from one pass to the next, so their names are read once; a folder whose path
// no longer leads to it is opened again.
class RunFolders {
public:
    // Opens (or keeps) the folders for this game directory and destination (both ending in "/").
    void open(const std::string& gameDirectory, const std::string& destination);

    ScreenshotFolders& screenshots() { return *m_screenshots; }
    Folder& destination() { return m_destination; }
    // The commit journal of the game's system folder (commitjournal.h), kept with it.
    CommitJournal& journal() { return *m_journal; }
    // Removes the journal, when it holds no record, if no other run holds the folder now: the end
    // of a watch.
    void close();

private:
    std::string m_gameDirectory;
    std::string m_destinationPath;
    std::unique_ptr<ScreenshotFolders> m_screenshots;
    std::unique_ptr<CommitJournal> m_journal;
    Folder m_destination;
};

// Screenshots a run passes over, by place and name as on disk, each while it is still the file it
// was then (Folder::matches).
using PassOver = std::map<std::pair<ScreenshotPlace, std::string>, FileIdentity>;

struct RunOptions {
    // How many screenshots are read and encoded at once.
    unsigned jobs = 1;
    const RunStop* stop = nullptr;
    // Folders kept from an earlier run (a watch's passes); the run's own otherwise.
    RunFolders* folders = nullptr;
    // Only these screenshots (a watch's arrivals, in the order given), instead of every one the
    // folders hold; names that are not there, or not screenshots' names, are passed over.
    const std::vector<ListedScreenshot>* only = nullptr;
    // Left out of the list while each is still the very file named (a watch's screenshots whose
    // conversion failed, so that every pass does not try them again); untouched, unreported and
    // uncounted, as if they were not there. Changed, one is listed as any other.
    const PassOver* passOver = nullptr;
    // Where a test acts between the steps of each commit.
    CommitProbe* probe = nullptr;
    // The memory the run's pictures may take at once, in bytes (picture/memorybudget.h); 0 for
    // the default.
    std::uint64_t memoryBudget = 0;
    // Says what would become of each screenshot and changes nothing: each outcome is told as the
    // run would end it, Converted or Moved with the path its result would get (numbered past the
    // names taken on disk and by the screenshots before it), or Kept with the reason it would
    // stay. What a killed run left is not finished (the next real run does that), no folder is
    // made and no picture is read.
    bool dryRun = false;
};

// Full paths of the entries matching the mask's name pattern in its folder part, folders
// included, in name order. A missing folder gives an empty list.
std::vector<std::string> findFiles(const std::string& mask);

// The message of EFolderBusy when another program's run works on the same screenshots.
inline constexpr const char* kAnotherRun = "Another run is converting these screenshots";

// Checks, before anything is touched, that the choices may run: moving screenshots into the
// game's own "system" or "screenshots" folder (directly or through a link) would only rename each
// screenshot in place, and converting them to PNG into "screenshots" would make each result a
// screenshot to convert, again on every run. Errors: ERefusedChoice saying why.
void refuseHarmfulChoices(const Choices& choices);

// What a screenshot, or a single file, is encoded as with these choices: their format and, when
// the format takes it and it is in the format's range, their quality (else the format's default),
// on one thread. Never fails.
EncodeOptions encodingOf(const Choices& choices);

// The choices as a run takes them: the game directory and the destination with a leading "~" read
// as the home folder (os/userfolders.h), each ending in "/" (an empty one becomes "/"). A window
// shows them so before a run starts.
Choices preparedForRun(Choices choices);

// Runs to the end; a failed screenshot never makes it fail. The choices are taken as they stand
// (prepared as preparedForRun says): the game directory, the destination, the mode, the rename
// choice, the output format with its quality (one out of the format's range reads as its default)
// and whether the capture time goes inside. A PNG screenshot is left as it is when it would be
// made a PNG beside itself. Every result bears its screenshot's last-write time, is made whole and
// flushed before it gets a name, and gets the first free name with a call that never replaces; a
// screenshot is deleted only when this run's own result is on disk and it is still the file that
// was read; a run killed midway is finished by the next (commitjournal.h). A screenshot still being
// written, or a link in the move mode, is kept for a later run. The screenshots are read and
// encoded on `options.jobs` threads, a few ahead of the one being committed; each result is still
// named, flushed and its screenshot deleted in list order on the calling thread, so every result
// gets the name a one-at-a-time run gives. The observer is only ever called on the calling thread.
// A stop requested through options.stop starts no further screenshot: of those already started,
// one per worker is finished and committed, and what was read ahead of them is dropped untouched.
// Errors: EFolderBusy (kAnotherRun) while another run holds the game's folder, ERefusedChoice
// (refusalOf), both with nothing touched; errors outside the per-screenshot steps (memory
// exhausted) end the run and pass to the caller, what was being read then dropped unnamed.
RunSummary convertScreenshots(const Choices& choices, RunObserver* observer = nullptr,
                              const RunOptions& options = {});

}  // namespace pelliwick
