#include "convert/commit.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

#include "base/exceptions.h"
#include "base/pathterms.h"
#include "convert/naming.h"
#include "convert/screenshotremoval.h"
#include "os/clock.h"
#include "os/fileops.h"

namespace pelliwick {

namespace {

// Why a screenshot whose file changed between its opening and its result's naming or its removal
// stays: what was read may be neither the old picture nor the new one, and the new one is for the
// next run, which its writer's closing the file wakes in a watch.
constexpr const char* kChangedWhileConverted = "It changed while it was converted";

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

// The journal's record of a screenshot whose result is about to stand in `results`; what the
// result is (its inode, size and checksum) is the caller's to add.
CommitRecord recordOf(const ListedScreenshot& listed, const FileIdentity& read,
                      const Folder& results) {
    CommitRecord record = CommitRecord::fresh();
    record.place = listed.place;
    record.name = listed.name;
    record.screenshot = read;
    record.resultFolder = results.path();
    record.resultFolderIdentity = results.identity();
    return record;
}

// One screenshot's outcome as its handling goes: the first reason to keep it, or the error caught
// for it, decides what became of it.
struct Outcome {
    ScreenshotOutcome outcome;
    bool errorCaught = false;

    void fail(std::string message, int errorNumber = 0) {
        errorCaught = true;
        outcome.error = std::move(message);
        outcome.errorNumber = errorNumber;
    }
    void keep(std::string reason, int errorNumber = 0) {
        if (outcome.error.empty()) {
            outcome.error = std::move(reason);
            outcome.errorNumber = errorNumber;
        }
    }
    ScreenshotOutcome finish(ScreenshotResult done) {
        if (errorCaught) {
            outcome.result = ScreenshotResult::Failed;
        } else if (outcome.error.empty()) {
            outcome.result = done;
        } else {
            outcome.result = ScreenshotResult::Kept;
        }
        return std::move(outcome);
    }
};

// The path a result would have, for a message about a screenshot that stays.
std::string wouldBe(CommitContext& context, Folder& folder, const std::string& name) {
    if (!folder.valid()) {
        return context.destinationText + name;
    }
    return folder.path() + firstFreeName(folder, name);
}

// The result's name: `plain` (the screenshot's own name with the result's extension), or with
// renaming its last-write time and that extension. A time outside 1980..2107 gives no timestamp
// name, and the result keeps the screenshot's own name rather than becoming a hidden file named
// after its extension alone.
std::string resultName(const std::string& plain, const struct timespec& lastWrite, bool rename) {
    if (!rename) {
        return plain;
    }
    const std::string stamp = timestampName(static_cast<std::int64_t>(lastWrite.tv_sec));
    return stamp.empty() ? plain : stamp + extension(plain);
}

EncodeOptions encodeOptions(const CommitContext& context, const OpenedScreenshot& shot) {
    EncodeOptions options = context.encoding;
    if (context.timeInPicture) {
        // Read with the offset the timestamp names use, so the time inside reads as the name.
        const auto taken = static_cast<std::int64_t>(shot.status.st_mtim.tv_sec);
        options.captureTime =
            CaptureTime{std::chrono::sys_seconds(std::chrono::seconds(taken)),
                        std::chrono::seconds(SystemClock::utcOffsetSecondsAt(std::time(nullptr)))};
    }
    return options;
}

// Removes the screenshot once its result is on disk and says what became of it.
void removeScreenshot(CommitContext& context, Folder& source, const std::string& name,
                      const FileIdentity& read, const CommitRecord& record, const char* changed,
                      Outcome& result) {
    const std::string path = source.path() + name;
    const RemovalResult removal =
        removeIfUnchanged(source, name, read, record.privateName(), [&](RemovalStep step) {
            context.reached(step == RemovalStep::BeforeTakingAway ? CommitStep::BeforeTakingAway
                                                                  : CommitStep::TakenAway,
                            path);
        });
    switch (removal.how) {
        case Removal::Removed:
        case Removal::Vanished:
            break;
        case Removal::Changed:
            result.keep(removal.keptAs == name
                            ? std::string(changed)
                            : std::string(changed) + "; it stays as " + removal.keptAs);
            break;
        case Removal::Failed:
            result.keep(systemReason("Cannot delete " + path, removal.errorNumber),
                        removal.errorNumber);
            break;
    }
}

}  // namespace

std::unique_ptr<EncodedScreenshot> encodeScreenshot(CommitContext& context,
                                                    const ListedScreenshot& listed,
                                                    PictureConverter& converter) {
    auto encoded = std::make_unique<EncodedScreenshot>();
    encoded->listed = listed;
    using Kind = EncodedScreenshot::Setback::Kind;
    const auto endWith = [&encoded](Kind kind, std::string message, int errorNumber = 0) {
        encoded->setback = EncodedScreenshot::Setback{kind, std::move(message), errorNumber};
        return std::move(encoded);
    };
    int errorNumber = 0;
    try {
        const Folder& source = context.folders.at(listed.place);
        const std::string path = source.path() + listed.name;
        converter.setSourcePicture(path);
        encoded->shot = openScreenshot(source.fd(), listed.name);
        const OpenedScreenshot& shot = encoded->shot;
        if (!shot.stillBeingWritten.empty()) {
            return endWith(Kind::Kept, shot.stillBeingWritten);
        }
        Folder& results = context.resultFolder(listed.place);
        if (!results.valid()) {
            return endWith(Kind::CannotCreate, {}, ENOENT);
        }
        encoded->output = std::make_unique<PendingFile>(results, 0666);
        if (!encoded->output->valid()) {
            return endWith(Kind::CannotCreate, {}, errno);
        }
        if (!shot.fd) {
            throw EFOpenError(formatMessage("Cannot open file %s", path));
        }
        const std::vector<std::uint8_t> bytes =
            converter.encodePicture(shot.fd.get(), encodeOptions(context, shot));
        if (bytes.empty() && shot.status.st_size > 0) {
            return endWith(Kind::Kept, "It holds no picture to convert");
        }
        // The time goes on before the name does, so a named result never shows another.
        PendingFile& output = *encoded->output;
        if (!output.write(bytes.data(), bytes.size()) ||
            !output.keepModificationTime(shot.status.st_mtim) || !output.flush()) {
            errorNumber = errno;
            // Let its space go at once: a full disk has room for the screenshots after it.
            encoded->output.reset();
            throw EWriteError("Stream write error");
        }
        Checksum sum;
        sum.add(bytes.data(), bytes.size());
        encoded->checksum = sum.value();
        encoded->size = static_cast<long long>(bytes.size());
    } catch (...) {
        return endWith(Kind::Failed, errorMessage(std::current_exception()), errorNumber);
    }
    return encoded;
}

ScreenshotOutcome commitConverted(CommitContext& context, EncodedScreenshot& encoded) {
    const ListedScreenshot& listed = encoded.listed;
    Folder& source = context.folders.at(listed.place);
    Folder& results = context.resultFolder(listed.place);
    const std::string plain =
        changeExtension(listed.name, formatExtension(context.encoding.format));
    Outcome result;
    result.outcome.source = source.path() + listed.name;
    if (const auto& setback = encoded.setback) {
        using Kind = EncodedScreenshot::Setback::Kind;
        result.outcome.target = wouldBe(context, results, plain);
        if (setback->kind == Kind::Kept) {
            result.keep(setback->message);
            result.outcome.lookAgainAt = encoded.shot.lookAgainAt;
        } else {
            result.fail(setback->kind == Kind::CannotCreate
                            ? formatMessage("Cannot create file %s", result.outcome.target)
                            : setback->message,
                        setback->errorNumber);
        }
        return result.finish(ScreenshotResult::Converted);
    }
    PendingFile& output = *encoded.output;
    const std::string target = resultName(plain, encoded.shot.status.st_mtim, context.rename);
    const FileIdentity read = FileIdentity::of(encoded.shot.status);

    CommitRecord record = recordOf(listed, read, results);
    if (const auto made = identityOf(output.fd())) {
        record.resultInode = made->inode;
    }
    record.resultSize = encoded.size;
    record.resultChecksum = encoded.checksum;
    context.journal.record(record);

    context.reached(CommitStep::BeforeNaming, result.outcome.source);
    // Once, here, after both the read and the wait for this turn: a game that wrote the file anew
    // during either moved times that never go back.
    if (!unchangedSinceOpened(source.fd(), listed.name, encoded.shot)) {
        context.journal.clear();
        encoded.output.reset();
        result.outcome.target = wouldBe(context, results, plain);
        result.keep(kChangedWhileConverted);
        return result.finish(ScreenshotResult::Converted);
    }
    const std::optional<std::string> claimed = claimFreeName(
        results, target, [&](const std::string& name) { return output.claimName(name); });
    if (!claimed) {
        const int err = errno;
        context.journal.clear();
        result.outcome.target = wouldBe(context, results, plain);
        result.fail(formatMessage("Cannot create file %s",
                                  context.rename ? results.path() + target : result.outcome.target),
                    err);
        return result.finish(ScreenshotResult::Converted);
    }
    result.outcome.target = results.path() + *claimed;
    context.reached(CommitStep::Named, result.outcome.source);
    if (!output.close() || !flushToDisk(results.fd())) {
        const int err = errno;
        context.journal.clear();
        result.keep(systemReason("Cannot flush " + result.outcome.target, err), err);
        return result.finish(ScreenshotResult::Converted);
    }
    context.reached(CommitStep::Flushed, result.outcome.source);
    removeScreenshot(context, source, listed.name, read, record, kChangedWhileConverted, result);
    context.journal.clear();
    return result.finish(ScreenshotResult::Converted);
}

namespace {

// The move of a regular file whose bytes must be copied (another file system) or linked (no
// rename that refuses to replace): the result stands before the screenshot goes, so the journal
// records it first.
enum class Carry { Copy, Link };

// False only when a link was to be made and the file system makes none: then only a copy moves
// the screenshot without replacing anything, and nothing was done yet.
bool carryAndRemove(CommitContext& context, Folder& source, const ListedScreenshot& listed,
                    const OpenedScreenshot& shot, const std::string& target, Carry carry,
                    Outcome& result) {
    Folder& destination = context.destination;
    const FileIdentity read = FileIdentity::of(shot.status);
    const auto cannotMove = [&](int err) {
        result.outcome.target = wouldBe(context, destination, target);
        result.keep(systemReason("Cannot move to " + result.outcome.target, err), err);
    };
    CommitRecord record = recordOf(listed, read, destination);
    record.resultSize = read.size;

    std::unique_ptr<PendingFile> copy;
    if (carry == Carry::Copy) {
        copy = std::make_unique<PendingFile>(destination, shot.status.st_mode & 0777);
        Checksum sum;
        if (!copy->valid() ||
            !copy->copyFrom(shot.fd.get(),
                            [&](const void* data, std::size_t size) { sum.add(data, size); })) {
            cannotMove(errno);
            return true;
        }
        // A copy of a file that changed while it was read is no copy of it.
        if (identityOf(shot.fd.get()) != read) {
            result.outcome.target = wouldBe(context, destination, target);
            result.keep("It changed while it was moved");
            return true;
        }
        record.resultChecksum = sum.value();
        if (const auto made = identityOf(copy->fd())) {
            record.resultInode = made->inode;
        }
    } else {
        const std::optional<std::uint32_t> sum = checksumOfFile(shot.fd.get());
        if (!sum) {
            cannotMove(errno);
            return true;
        }
        record.resultChecksum = *sum;
        record.resultInode = read.inode;
    }
    context.journal.record(record);
    context.reached(CommitStep::BeforeNaming, result.outcome.source);
    const std::optional<std::string> claimed =
        claimFreeName(destination, target, [&](const std::string& name) {
            if (copy) {
                return copy->claimName(name);
            }
            return ::linkat(source.fd(), listed.name.c_str(), destination.fd(), name.c_str(), 0) ==
                   0;
        });
    if (!claimed) {
        const int err = errno;
        context.journal.clear();
        if (!copy && (err == EPERM || err == EOPNOTSUPP || err == EXDEV)) {
            return false;
        }
        cannotMove(err);
        return true;
    }
    result.outcome.target = destination.path() + *claimed;
    context.reached(CommitStep::Named, result.outcome.source);
    if ((copy && !copy->close()) || !flushToDisk(destination.fd())) {
        const int err = errno;
        context.journal.clear();
        result.keep(systemReason("Cannot flush " + result.outcome.target, err), err);
        return true;
    }
    context.reached(CommitStep::Flushed, result.outcome.source);
    removeScreenshot(context, source, listed.name, read, record, "It changed while it was moved",
                     result);
    context.journal.clear();
    return true;
}

}  // namespace

ScreenshotOutcome commitMove(CommitContext& context, const ListedScreenshot& listed) {
    Folder& source = context.folders.at(listed.place);
    Folder& destination = context.destination;
    Outcome result;
    result.outcome.source = source.path() + listed.name;

    struct stat entry {};
    if (::fstatat(source.fd(), listed.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
        const int err = errno;
        result.outcome.target = wouldBe(context, destination, listed.name);
        result.keep(systemReason("Cannot move to " + result.outcome.target, err), err);
        return result.finish(ScreenshotResult::Moved);
    }
    const std::string target = resultName(listed.name, entry.st_mtim, context.rename);
    if (S_ISLNK(entry.st_mode)) {
        // Moved, a link would point elsewhere or at nothing; the picture is not ours to move.
        result.outcome.target = wouldBe(context, destination, target);
        result.keep("It is a symbolic link; links are not moved");
        return result.finish(ScreenshotResult::Moved);
    }
    OpenedScreenshot shot;
    if (S_ISREG(entry.st_mode)) {
        shot = openScreenshot(source.fd(), listed.name);
        if (!shot.stillBeingWritten.empty()) {
            result.outcome.target = wouldBe(context, destination, target);
            result.keep(shot.stillBeingWritten);
            result.outcome.lookAgainAt = shot.lookAgainAt;
            return result.finish(ScreenshotResult::Moved);
        }
    }
    if (!destination.valid()) {
        result.outcome.target = context.destinationText + target;
        result.keep(systemReason("Cannot move to " + result.outcome.target, ENOENT), ENOENT);
        return result.finish(ScreenshotResult::Moved);
    }
    const FileIdentity checked = shot.fd ? FileIdentity::of(shot.status) : FileIdentity::of(entry);

    // In one step where the file system allows: nothing is copied, nothing can stand twice.
    context.reached(CommitStep::BeforeNaming, result.outcome.source);
    const std::optional<std::string> renamed =
        claimFreeName(destination, target, [&](const std::string& name) {
            return source.remove(listed.name, [&] {
                return renameNoReplace(source.fd(), listed.name, destination.fd(), name);
            });
        });
    if (renamed) {
        result.outcome.target = destination.path() + *renamed;
        const std::optional<FileIdentity> moved = identityAt(destination.fd(), *renamed, false);
        if (!moved || !moved->sameFile(checked)) {
            // Another file took the screenshot's place between the look and the move: it goes
            // back, and stays for a later run to look at.
            const std::optional<std::string> back =
                claimFreeName(source, listed.name, [&](const std::string& name) {
                    return destination.remove(*renamed, [&] {
                        return renameNoReplace(destination.fd(), *renamed, source.fd(), name);
                    });
                });
            if (back) {
                result.outcome.target = wouldBe(context, destination, target);
            }
            result.keep("It changed while it was moved");
            return result.finish(ScreenshotResult::Moved);
        }
        if (!flushToDisk(destination.fd())) {
            const int err = errno;
            result.keep(systemReason("Cannot flush " + result.outcome.target, err), err);
        }
        return result.finish(ScreenshotResult::Moved);
    }
    const int err = errno;
    if ((err == EXDEV || noReplaceUnsupported(err)) && shot.fd) {
        if (err == EXDEV ||
            !carryAndRemove(context, source, listed, shot, target, Carry::Link, result)) {
            carryAndRemove(context, source, listed, shot, target, Carry::Copy, result);
        }
        return result.finish(ScreenshotResult::Moved);
    }
    result.outcome.target = wouldBe(context, destination, target);
    result.keep(systemReason("Cannot move to " + result.outcome.target, err), err);
    return result.finish(ScreenshotResult::Moved);
}

}  // namespace pelliwick
