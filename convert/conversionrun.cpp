#include "convert/conversionrun.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "base/exceptions.h"
#include "base/pathterms.h"
#include "convert/naming.h"
#include "convert/screenshotfile.h"
#include "os/fileops.h"
#include "os/filesystem.h"
#include "os/folderlock.h"
#include "os/pendingfile.h"

namespace pelliwick {

namespace {

constexpr const char* kScreenShotMask = "system/shot*.bmp";
// Since the community 469 patches, Unreal Tournament saves PNGs in a folder of their own.
constexpr const char* kPngScreenShotMask = "system/screenshots/shot*.png";

std::string errorMessage(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

std::string systemReason(const std::string& what, int err) {
    return what + ": " + std::strerror(err);
}

// One bitmap's handling; the run's per-bitmap state, nothing of it outlives the bitmap.
struct BitmapStep {
    BitmapOutcome outcome;
    bool errorCaught = false;

    void fail(std::exception_ptr error) {
        errorCaught = true;
        outcome.error = errorMessage(error);
    }
    void keep(std::string reason) {
        if (outcome.error.empty()) {
            outcome.error = std::move(reason);
        }
    }
    void finish(BitmapResult done) {
        if (errorCaught) {
            outcome.result = BitmapResult::Failed;
        } else if (outcome.error.empty()) {
            outcome.result = done;
        } else {
            outcome.result = BitmapResult::Kept;
        }
    }
};

// The choices that decide a bitmap's result; read from the host before each bitmap, or once for
// a run on several threads.
struct Choices {
    ConversionMode mode = ConversionMode::Here;
    std::string destination;
    bool rename = false;
};

Choices readChoices(const ConversionHost& host) {
    return {host.conversionMode(), host.destinationDirectoryText(), host.renameChecked()};
}

// The first free name from `target` on, as a message about a screenshot that stays gives it.
// Looked up only for such a message: the claim walks the same names itself, and each lookup of a
// name that is not there reads the whole folder.
std::string firstFreeName(const std::string& target) {
    return isTaken(target) ? uniqueFileName(target) : target;
}

void moveBitmap(const Choices& choices, BitmapStep& step) {
    const std::string& source = step.outcome.source;
    const std::string target =
        choices.destination + (choices.rename ? timestampName(source) + extension(source)
                                              : namePart(source));

    const std::string onDisk = resolvePath(source);
    struct stat st {};
    if (lstat(onDisk.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // Moved, a link would point elsewhere or at nothing; the picture is not ours to move.
        step.outcome.target = firstFreeName(target);
        step.keep("It is a symbolic link; links are not moved");
        return;
    }
    if (S_ISREG(st.st_mode)) {
        const OpenedScreenshot shot = openScreenshot(onDisk);
        if (!shot.stillBeingWritten.empty()) {
            step.outcome.target = firstFreeName(target);
            step.keep(shot.stillBeingWritten);
            return;
        }
    }
    try {
        const std::optional<std::string> claimed =
            claimFreeName(target, [&](const std::string& name) { return moveFile(source, name); });
        if (!claimed) {
            const int err = errno;
            step.outcome.target = firstFreeName(target);
            step.keep(systemReason("Cannot move to " + step.outcome.target, err));
            return;
        }
        step.outcome.target = *claimed;
        // The new entry must be on disk before anyone relies on the bitmap being gone.
        if (!flushFileAndFolder(*claimed)) {
            const int err = errno;
            step.keep(systemReason("Cannot flush " + *claimed, err));
        } else if (fileExists(source)) {
            step.keep("The bitmap was not moved");
        }
    } catch (...) {
        step.fail(std::current_exception());
    }
}

// The JPEG's name before a taken name is numbered or a timestamp replaces it.
std::string plainJpegTarget(const Choices& choices, const std::string& source) {
    return choices.mode == ConversionMode::Here
               ? changeExtension(source, ".jpg")
               : choices.destination + changeExtension(namePart(source), ".jpg");
}

// A bitmap read and its JPEG made whole and flushed under no name, or why not. Making it touches
// nothing anyone can see, so it may run ahead of the results before it, on any thread.
struct EncodedBitmap {
    std::string onDisk;  // the bitmap's path as it stands on disk
    OpenedScreenshot shot;
    std::string folder;  // the result's folder, as on disk
    std::unique_ptr<PendingFile> output;
    // The first of these that is set ends the bitmap's handling, in this order.
    std::string keep;
    bool cannotCreate = false;  // no pending file could be made in the folder
    std::exception_ptr error;
};

std::unique_ptr<EncodedBitmap> encodeBitmap(TBmpToJpeg& converter, const std::string& source,
                                            const std::string& target) {
    auto encoded = std::make_unique<EncodedBitmap>();
    try {
        converter.setBmpFile(source);
        converter.setJpegFile(target);
        encoded->onDisk = resolvePath(source);
        encoded->shot = openScreenshot(encoded->onDisk);
        const OpenedScreenshot& shot = encoded->shot;
        if (!shot.stillBeingWritten.empty()) {
            encoded->keep = shot.stillBeingWritten;
            return encoded;
        }
        // Resolved once: every candidate name lies in this folder, and each resolution of a name
        // that is not there yet reads the whole folder.
        encoded->folder = folderPart(resolvePath(target));
        encoded->output = std::make_unique<PendingFile>(encoded->folder, 0666);
        if (!encoded->output->valid()) {
            encoded->cannotCreate = true;
            return encoded;
        }
        if (!shot.fd) {
            throw EFOpenError(formatMessage("Cannot open file %s", source));
        }
        const std::vector<std::uint8_t> jpeg = converter.encodeJpeg(shot.fd.get());
        if (jpeg.empty() && shot.status.st_size > 0) {
            encoded->keep = "It holds no picture to convert";
            return encoded;
        }
        if (!encoded->output->write(jpeg.data(), jpeg.size()) || !encoded->output->flush()) {
            throw EWriteError("Stream write error");
        }
    } catch (...) {
        encoded->error = std::current_exception();
    }
    return encoded;
}

// Names the encoded JPEG with the first free name, and deletes the bitmap only when it is still
// the file that was read.
void commitBitmap(const Choices& choices, EncodedBitmap& encoded, BitmapStep& step) {
    const std::string& source = step.outcome.source;
    const std::string plain = plainJpegTarget(choices, source);
    if (!encoded.keep.empty()) {
        step.outcome.target = firstFreeName(plain);
        step.keep(encoded.keep);
        return;
    }
    try {
        if (encoded.cannotCreate) {
            step.outcome.target = firstFreeName(plain);
            throw EFCreateError(formatMessage("Cannot create file %s", step.outcome.target));
        }
        if (encoded.error) {
            step.outcome.target = firstFreeName(plain);
            std::rethrow_exception(encoded.error);
        }
        PendingFile& output = *encoded.output;
        const std::string& folder = encoded.folder;
        const std::string target =
            choices.rename ? folderPart(plain) + timestampName(source) + extension(plain) : plain;
        const std::optional<std::string> claimed = claimFreeName(
            target,
            [&](const std::string& name) { return output.claimName(folder + namePart(name)); });
        if (!claimed) {
            step.outcome.target = firstFreeName(plain);
            throw EFCreateError(formatMessage("Cannot create file %s",
                                              choices.rename ? target : step.outcome.target));
        }
        step.outcome.target = *claimed;
        if (!output.close() || !flushFolder(folder)) {
            const int err = errno;
            step.keep(systemReason("Cannot flush " + *claimed, err));
            return;
        }
        // The result is this run's own and on disk; the bitmap goes only if it is still the one
        // that was read (a game may have saved a new screenshot under the same name meanwhile).
        if (!stillTheSameFile(encoded.onDisk, encoded.shot.status)) {
            step.keep("It changed while it was converted");
        } else if (!deleteFile(source)) {
            const int err = errno;
            step.keep(systemReason("Cannot delete " + source, err));
        }
    } catch (...) {
        step.fail(std::current_exception());
    }
}

// Reads the bitmap once, makes its JPEG whole and flushed under no name, claims the first free
// name for it, and deletes the bitmap only when it is still the file that was read.
void convertBitmap(TBmpToJpeg& converter, const Choices& choices, BitmapStep& step) {
    const std::unique_ptr<EncodedBitmap> encoded =
        encodeBitmap(converter, step.outcome.source, plainJpegTarget(choices, step.outcome.source));
    commitBitmap(choices, *encoded, step);
}

// Encodes the listed bitmaps on worker threads, in list order, at most a window's width ahead of
// the one being committed, so that only a few pictures are in memory or pending at once. Whatever
// is still held when it goes is dropped unnamed: its bitmap stays as it was.
class EncodingPipeline {
public:
    EncodingPipeline(const std::vector<std::string>& files, const Choices& choices, unsigned jobs)
        : m_files(files),
          m_choices(choices),
          m_window(2 * static_cast<std::size_t>(jobs)),
          m_limit(files.size()),
          m_encoded(files.size()),
          m_failures(files.size()) {
        m_workers.reserve(jobs);
        try {
            for (unsigned i = 0; i < jobs; ++i) {
                m_workers.emplace_back([this] { work(); });
            }
        } catch (...) {
            close();
            throw;
        }
    }
    ~EncodingPipeline() { close(); }
    EncodingPipeline(const EncodingPipeline&) = delete;
    EncodingPipeline& operator=(const EncodingPipeline&) = delete;

    // Waits for bitmap i's encoding and takes it. An error that ended its worker's step outside
    // the bitmap's own handling (memory exhausted) is thrown here, as a one-at-a-time run would.
    std::unique_ptr<EncodedBitmap> take(std::size_t i) {
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [&] { return m_encoded[i] != nullptr || m_failures[i] != nullptr; });
        if (m_failures[i]) {
            std::rethrow_exception(m_failures[i]);
        }
        m_committed = i + 1;
        m_room.notify_all();
        return std::move(m_encoded[i]);
    }

    // No bitmap is started any more; returns how many were, all of which will be encoded.
    std::size_t stop() {
        const std::lock_guard lock(m_mutex);
        m_limit = m_next;
        m_room.notify_all();
        return m_limit;
    }

private:
    void work() {
        std::unique_ptr<TBmpToJpeg> converter;
        std::exception_ptr broken;  // no converter could be made: each bitmap taken ends the run
        try {
            converter = std::make_unique<TBmpToJpeg>();
        } catch (...) {
            broken = std::current_exception();
        }
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_room.wait(lock, [&] {
                return m_closing || m_next >= m_limit || m_next < m_committed + m_window;
            });
            if (m_closing || m_next >= m_limit) {
                return;
            }
            const std::size_t i = m_next++;
            lock.unlock();
            std::unique_ptr<EncodedBitmap> encoded;
            std::exception_ptr failure = broken;
            try {
                if (converter) {
                    encoded = encodeBitmap(*converter, m_files[i],
                                           plainJpegTarget(m_choices, m_files[i]));
                }
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            m_encoded[i] = std::move(encoded);
            m_failures[i] = failure;
            m_done.notify_all();
        }
    }

    void close() {
        {
            const std::lock_guard lock(m_mutex);
            m_closing = true;
        }
        m_room.notify_all();
        for (std::thread& worker : m_workers) {
            if (worker.joinable()) {
                worker.join();
            }
        }
    }

    const std::vector<std::string>& m_files;
    const Choices m_choices;
    const std::size_t m_window;
    std::mutex m_mutex;
    std::condition_variable m_room;  // a worker may start another bitmap
    std::condition_variable m_done;  // a bitmap is encoded
    std::size_t m_next = 0;          // the next bitmap to start
    std::size_t m_committed = 0;     // how many the committer has taken
    std::size_t m_limit;             // no bitmap at or past this is started
    bool m_closing = false;
    std::vector<std::unique_ptr<EncodedBitmap>> m_encoded;
    std::vector<std::exception_ptr> m_failures;
    std::vector<std::thread> m_workers;
};

// "2 failed, 1 kept", naming only what there is of each.
std::string whatStayed(std::size_t failed, std::size_t kept) {
    std::string text;
    if (failed > 0) {
        text = std::to_string(failed) + " failed";
    }
    if (kept > 0) {
        text += (failed > 0 ? ", " : "") + std::to_string(kept) + " kept";
    }
    return text;
}

void tally(RunSummary& summary, const BitmapOutcome& outcome) {
    switch (outcome.result) {
        case BitmapResult::Converted:
        case BitmapResult::Moved:
            ++summary.converted;
            break;
        case BitmapResult::Failed:
            ++summary.failed;
            break;
        case BitmapResult::Kept:
            ++summary.kept;
            break;
    }
}

}  // namespace

std::string finalStatusText(std::size_t listed, std::size_t failed, std::size_t kept) {
    const std::string count = std::to_string(listed);
    if (failed + kept == 0) {
        return "Converted " + count + " of " + count + " files.";
    }
    // Every bitmap that stayed is owned up to; "n of n" would report a failure as success.
    return "Converted " + std::to_string(listed - failed - kept) + " of " + count + " files; " +
           whatStayed(failed, kept) + ".";
}

std::vector<std::string> findFiles(const std::string& mask) {
    const std::string folder = folderPart(mask);
    std::vector<std::string> paths;
    for (const std::string& name : listMatching(folder, namePart(mask))) {
        paths.push_back(folder + name);
    }
    return paths;
}

unsigned defaultJobs() {
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(cores, 1U, kMaxJobs);
}

std::string stoppedStatusText(const RunSummary& summary) {
    const std::string text = "Stopped: converted " + std::to_string(summary.converted) + " of " +
                             std::to_string(summary.listed) + " files";
    if (summary.failed + summary.kept == 0) {
        return text + ".";
    }
    return text + "; " + whatStayed(summary.failed, summary.kept) + ".";
}

RunSummary convertScreenshots(ConversionHost& host, TBmpToJpeg& converter, RunObserver* observer,
                              const RunOptions& options) {
    const std::string gameDirectory = includeTrailingDelimiter(host.gameDirectoryText());
    host.setGameDirectoryText(gameDirectory);
    host.setDestinationDirectoryText(includeTrailingDelimiter(host.destinationDirectoryText()));

    // Two runs over one folder would each take a name the other had found free and delete the
    // other's bitmaps; so one at a time, whichever program runs them.
    const std::string screenShotFolder = folderPart(gameDirectory + kScreenShotMask);
    const FolderLock lock(resolvePath(screenShotFolder));
    if (lock.state() == FolderLock::State::Busy) {
        throw EFolderBusy(kAnotherRun);
    }
    std::vector<std::string> files = findFiles(gameDirectory + kScreenShotMask);
    for (std::string& png : findFiles(gameDirectory + kPngScreenShotMask)) {
        files.push_back(std::move(png));
    }
    RunSummary summary;
    summary.listed = files.size();
    if (observer != nullptr) {
        observer->runStarted(files.size());
    }
    const auto stopRequested = [&] { return options.stop != nullptr && options.stop->requested(); };
    const std::string count = std::to_string(files.size());

    // Moving reads no picture: there is nothing to share out among threads.
    const Choices atStart = readChoices(host);
    const unsigned jobs =
        static_cast<unsigned>(std::min<std::size_t>(std::clamp(options.jobs, 1U, kMaxJobs), files.size()));
    std::optional<EncodingPipeline> pipeline;
    if (jobs > 1 && atStart.mode != ConversionMode::Move) {
        pipeline.emplace(files, atStart, jobs);
    }
    std::size_t end = files.size();
    for (std::size_t i = 0; i < end; ++i) {
        if (stopRequested() && !summary.stopped) {
            // Started bitmaps are finished: their results may already wait under no name.
            end = pipeline ? pipeline->stop() : i;
            summary.stopped = end < files.size();
            if (i >= end) {
                break;
            }
        }
        host.setStatusText("Converting " + std::to_string(i + 1) + " of " + count + " files.");
        host.repaintNow();
        host.processMessages();

        BitmapStep step;
        step.outcome.source = files[i];
        if (pipeline) {
            const std::unique_ptr<EncodedBitmap> encoded = pipeline->take(i);
            commitBitmap(atStart, *encoded, step);
            step.finish(BitmapResult::Converted);
        } else {
            const Choices choices = readChoices(host);
            if (choices.mode == ConversionMode::Move) {
                moveBitmap(choices, step);
                step.finish(BitmapResult::Moved);
            } else {
                convertBitmap(converter, choices, step);
                step.finish(BitmapResult::Converted);
            }
        }
        tally(summary, step.outcome);
        if (observer != nullptr) {
            observer->bitmapHandled(step.outcome);
        }
    }
    host.setStatusText(summary.stopped
                           ? stoppedStatusText(summary)
                           : finalStatusText(files.size(), summary.failed, summary.kept));
    return summary;
}

}  // namespace pelliwick
