#include "convert/conversionrun.h"

#include <cerrno>
#include <cstring>
#include <exception>

#include "convert/naming.h"
#include "platform/filesystem.h"
#include "platform/pathterms.h"

namespace pelliwick {

namespace {

constexpr const char* kScreenShotMask = "system/shot*.bmp";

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
    bool resultInPlace = false;  // the move, or the conversion and any rename, went through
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
};

void moveBitmap(ConversionHost& host, BitmapStep& step) {
    const std::string& source = step.outcome.source;
    std::string target = host.destinationDirectoryText() + namePart(source);
    if (host.renameChecked()) {
        target = host.destinationDirectoryText() + TimestampName(source) + extension(source);
    }
    if (isTaken(target)) {
        target = UniqueFileName(target);
    }
    step.outcome.target = target;
    try {
        if (moveFile(source, target)) {
            step.resultInPlace = true;
            // The new entry must be on disk before anyone relies on the bitmap being gone.
            flushFileAndFolder(target);
        } else {
            const int err = errno;
            step.keep(systemReason("Cannot move to " + target, err));
        }
    } catch (...) {
        step.fail(std::current_exception());
    }
}

void convertBitmap(ConversionHost& host, TBmpToJpeg& converter, int mode, BitmapStep& step) {
    const std::string& source = step.outcome.source;
    std::string target =
        mode == 0 ? changeExtension(source, ".jpg")
                  : host.destinationDirectoryText() + changeExtension(namePart(source), ".jpg");
    if (isTaken(target)) {
        target = UniqueFileName(target);
    }
    step.outcome.target = target;
    try {
        converter.setBmpFile(source);
        converter.setJpegFile(target);
        converter.Convert();
        if (host.renameChecked()) {
            std::string stamped = folderPart(target) + TimestampName(source) + extension(target);
            if (isTaken(stamped)) {
                stamped = UniqueFileName(stamped);
            }
            if (!moveFile(target, stamped)) {
                const int err = errno;
                step.keep(systemReason("Cannot rename " + target + " to " + stamped, err));
            }
            target = stamped;
            step.outcome.target = target;
        }
        step.resultInPlace = true;
    } catch (...) {
        step.fail(std::current_exception());
    }
}

// Deletes the bitmap once its result stands on disk, and says what became of it.
void finishBitmap(int mode, BitmapStep& step) {
    const std::string& source = step.outcome.source;
    const std::string& target = step.outcome.target;
    if (!step.errorCaught && isTaken(target) && fileExists(source)) {
        try {
            if (!flushFileAndFolder(target)) {
                const int err = errno;
                step.keep(systemReason("Cannot flush " + target, err));
            } else if (!deleteFile(source)) {
                const int err = errno;
                step.keep(systemReason("Cannot delete " + source, err));
            }
        } catch (...) {
            // The deletion's errors are dropped; the bitmap simply stays.
        }
    }
    if (step.errorCaught) {
        step.outcome.result = BitmapResult::Failed;
    } else if (!step.resultInPlace || fileExists(source)) {
        step.keep(mode >= 2 ? "The bitmap was not moved" : "The bitmap was not deleted");
        step.outcome.result = BitmapResult::Kept;
    } else {
        step.outcome.result = mode >= 2 ? BitmapResult::Moved : BitmapResult::Converted;
        step.outcome.error.clear();
    }
}

}  // namespace

std::vector<std::string> FindFiles(const std::string& mask) {
    const std::string folder = folderPart(mask);
    std::vector<std::string> paths;
    for (const std::string& name : listMatching(folder, namePart(mask))) {
        paths.push_back(folder + name);
    }
    return paths;
}

void ConvertScreenShots(ConversionHost& host, TBmpToJpeg& converter, RunObserver* observer) {
    const std::string gameDirectory = includeTrailingDelimiter(host.gameDirectoryText());
    host.setGameDirectoryText(gameDirectory);
    host.setDestinationDirectoryText(includeTrailingDelimiter(host.destinationDirectoryText()));

    const std::vector<std::string> files = FindFiles(gameDirectory + kScreenShotMask);
    const std::string count = std::to_string(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        host.setStatusText("Converting " + std::to_string(i + 1) + " of " + count + " files.");
        host.repaintNow();
        host.processMessages();

        const int mode = host.conversionMode();
        BitmapStep step;
        step.outcome.source = files[i];
        if (mode >= 2) {
            moveBitmap(host, step);
        } else {
            convertBitmap(host, converter, mode, step);
        }
        finishBitmap(mode, step);
        if (observer != nullptr) {
            observer->bitmapHandled(step.outcome);
        }
    }
    host.setStatusText("Converted " + count + " of " + count + " files.");
}

}  // namespace pelliwick
