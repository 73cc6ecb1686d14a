#include "convert/conversionrun.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <exception>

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

void moveBitmap(ConversionHost& host, BitmapStep& step) {
    const std::string& source = step.outcome.source;
    std::string target = host.destinationDirectoryText() + namePart(source);
    if (host.renameChecked()) {
        target = host.destinationDirectoryText() + timestampName(source) + extension(source);
    }
    step.outcome.target = isTaken(target) ? uniqueFileName(target) : target;

    const std::string onDisk = resolvePath(source);
    struct stat st {};
    if (lstat(onDisk.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // Moved, a link would point elsewhere or at nothing; the picture is not ours to move.
        step.keep("It is a symbolic link; links are not moved");
        return;
    }
    if (S_ISREG(st.st_mode)) {
        const OpenedScreenshot shot = openScreenshot(onDisk);
        if (!shot.stillBeingWritten.empty()) {
            step.keep(shot.stillBeingWritten);
            return;
        }
    }
    try {
        const std::optional<std::string> claimed =
            claimFreeName(target, [&](const std::string& name) { return moveFile(source, name); });
        if (!claimed) {
            const int err = errno;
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

// Reads the bitmap once, makes its JPEG whole and flushed under no name, claims the first free
// name for it, and deletes the bitmap only when it is still the file that was read.
void convertBitmap(ConversionHost& host, TBmpToJpeg& converter, ConversionMode mode,
                   BitmapStep& step) {
    const std::string& source = step.outcome.source;
    std::string target =
        mode == ConversionMode::Here
            ? changeExtension(source, ".jpg")
            : host.destinationDirectoryText() + changeExtension(namePart(source), ".jpg");
    if (isTaken(target)) {
        target = uniqueFileName(target);
    }
    step.outcome.target = target;
    try {
        converter.setBmpFile(source);
        converter.setJpegFile(target);
        const std::string onDisk = resolvePath(source);
        const OpenedScreenshot shot = openScreenshot(onDisk);
        if (!shot.stillBeingWritten.empty()) {
            step.keep(shot.stillBeingWritten);
            return;
        }
        // Resolved once: every candidate name lies in this folder, and each resolution of a name
        // that is not there yet reads the whole folder.
        const std::string folder = folderPart(resolvePath(target));
        PendingFile output(folder, 0666);
        if (!output.valid()) {
            throw EFCreateError(formatMessage("Cannot create file %s", target));
        }
        if (!shot.fd) {
            throw EFOpenError(formatMessage("Cannot open file %s", source));
        }
        const std::vector<std::uint8_t> jpeg = converter.encodeJpeg(shot.fd.get());
        if (jpeg.empty() && shot.status.st_size > 0) {
            step.keep("It holds no picture to convert");
            return;
        }
        if (!output.write(jpeg.data(), jpeg.size()) || !output.flush()) {
            throw EWriteError("Stream write error");
        }
        if (host.renameChecked()) {
            target = folderPart(target) + timestampName(source) + extension(target);
        }
        const std::optional<std::string> claimed = claimFreeName(
            target,
            [&](const std::string& name) { return output.claimName(folder + namePart(name)); });
        if (!claimed) {
            throw EFCreateError(formatMessage("Cannot create file %s", target));
        }
        step.outcome.target = *claimed;
        if (!output.close() || !flushFolder(folder)) {
            const int err = errno;
            step.keep(systemReason("Cannot flush " + *claimed, err));
            return;
        }
        // The result is this run's own and on disk; the bitmap goes only if it is still the one
        // that was read (a game may have saved a new screenshot under the same name meanwhile).
        if (!stillTheSameFile(onDisk, shot.status)) {
            step.keep("It changed while it was converted");
        } else if (!deleteFile(source)) {
            const int err = errno;
            step.keep(systemReason("Cannot delete " + source, err));
        }
    } catch (...) {
        step.fail(std::current_exception());
    }
}

}  // namespace

std::string finalStatusText(std::size_t listed, std::size_t failed, std::size_t kept) {
    const std::string count = std::to_string(listed);
    if (failed + kept == 0) {
        return "Converted " + count + " of " + count + " files.";
    }
    // Every bitmap that stayed is owned up to; "n of n" would report a failure as success.
    std::string text =
        "Converted " + std::to_string(listed - failed - kept) + " of " + count + " files; ";
    if (failed > 0) {
        text += std::to_string(failed) + " failed";
    }
    if (kept > 0) {
        text += (failed > 0 ? ", " : "") + std::to_string(kept) + " kept";
    }
    return text + ".";
}

std::vector<std::string> findFiles(const std::string& mask) {
    const std::string folder = folderPart(mask);
    std::vector<std::string> paths;
    for (const std::string& name : listMatching(folder, namePart(mask))) {
        paths.push_back(folder + name);
    }
    return paths;
}

void convertScreenshots(ConversionHost& host, TBmpToJpeg& converter, RunObserver* observer) {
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
    const std::string count = std::to_string(files.size());
    std::size_t failed = 0;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        host.setStatusText("Converting " + std::to_string(i + 1) + " of " + count + " files.");
        host.repaintNow();
        host.processMessages();

        const ConversionMode mode = host.conversionMode();
        BitmapStep step;
        step.outcome.source = files[i];
        if (mode == ConversionMode::Move) {
            moveBitmap(host, step);
            step.finish(BitmapResult::Moved);
        } else {
            convertBitmap(host, converter, mode, step);
            step.finish(BitmapResult::Converted);
        }
        failed += step.outcome.result == BitmapResult::Failed ? 1 : 0;
        kept += step.outcome.result == BitmapResult::Kept ? 1 : 0;
        if (observer != nullptr) {
            observer->bitmapHandled(step.outcome);
        }
    }
    host.setStatusText(finalStatusText(files.size(), failed, kept));
}

}  // namespace pelliwick
