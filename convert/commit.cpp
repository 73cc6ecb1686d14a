#include "convert/commit.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "base/exceptions.h"
#include "base/pathterms.h"
#include "convert/naming.h"
#include "os/fileops.h"
#include "picture/capturetime.h"

namespace pelliwick {

namespace {

// Why a screenshot whose file changed between its opening and its result's naming or its removal
// stays: what was read may be neither the old picture nor the new one, and the new one is for the
// next run, which its writer's closing the file wakes in a watch.
constexpr const char* kChangedWhileConverted = "It changed while it was converted";

// Also covers exceptions not derived from std::exception, so the catch-all in encodeScreenshot has
// a message for whatever reaches it.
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

    // Replaces any reason already kept, and the flag makes the result Failed even if the message
    // is empty.
    void fail(std::string message, int errorNumber = 0) {
        errorCaught = true;
        outcome.error = std::move(message);
        outcome.errorNumber = errorNumber;
    }
    // The first reason wins, together with its own error number; a later one is dropped.
    void keep(std::string reason, int errorNumber = 0) {
        if (outcome.error.empty()) {
            outcome.error = std::move(reason);
            outcome.errorNumber = errorNumber;
        }
    }
    // An error outranks a reason to keep, and an empty message without an error means success, so
    // a reason given to keep() must have text. The outcome is moved out, which makes this the last
    // call on the object.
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
std::string wouldBe(const ResultPlace& place) {
    if (place.folder == nullptr || !place.folder->valid()) {
        return place.folderPath + place.name;
    }
    return place.folder->path() + place.folder->firstFreeName(place.name);
}

// Where a screenshot goes when nothing but a message is to be had of it: looked at without making
// a folder.
ResultPlace placeForMessage(CommitContext& context, const ListedScreenshot& listed,
                            const struct stat& status) {
    return context.places.of(listed, status, false);
}

EncodeOptions encodeOptions(const CommitContext& context, const OpenedScreenshot& shot) {
    EncodeOptions options = context.encoding;
    if (context.timeInPicture) {
        options.captureTime =
            captureTimeOfLastWrite(static_cast<std::int64_t>(shot.status.st_mtim.tv_sec));
    }
    return options;
}

// Removes the screenshot once its result is on disk and says what became of it.
void removeScreenshot(CommitContext& context, Folder& source, const std::string& name,
                      const FileIdentity& read, const CommitRecord& record, const char* changed,
                      Outcome& result) {
    const std::string path = source.path() + name;
    const RemovalResult removal =
        source.removeIfUnchanged(name, read, record.privateName(), [&](RemovalStep step) {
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

// A whole copy of the screenshot read, made in `folder` under no name with its mode and its time,
// the checksum of its bytes in `checksum` and its inode in `inode` (0 when it cannot be told);
// nothing, errno set, when it cannot be made.
std::unique_ptr<PendingFile> unnamedCopy(Folder& folder, const OpenedScreenshot& shot,
                                         std::uint32_t& checksum, unsigned long long& inode) {
    auto copy = std::make_unique<PendingFile>(folder, shot.status.st_mode & 0777);
    Checksum sum;
    if (!copy->valid() || !copy->copyFrom(shot.fd.get(), [&](const void* data, std::size_t size) {
            sum.add(data, size);
        })) {
        const int err = errno;
        copy.reset();  // its space goes at once, and the system's reason stays
        errno = err;
        return nullptr;
    }
    checksum = sum.value();
    const auto made = identityOf(copy->fd());
    inode = made ? made->inode : 0;
    return copy;
}

// Where a converted screenshot is kept beside its result instead of being deleted: carried there
// as a move carries it (one rename that never replaces, else a hard link, else a copy), under the
// result's name with its own extension, or that name's first free numbered variant. The journal
// knows the carry before it starts; should the screenshot not reach its place, its result is taken
// back, so that it stays where it was with none and the next run converts it once. False then,
// `result` saying why.
bool keepBeside(CommitContext& context, Folder& source, Folder& results,
                const ListedScreenshot& listed, const OpenedScreenshot& shot,
                const std::string& resultName, CommitRecord& record, const char* changed,
                Outcome& result) {
    const std::string path = results.path() + resultName;
    const FileIdentity read = FileIdentity::of(shot.status);
    // The result is taken back only while the screenshot read still stands under its name, to be
    // converted again: once the game saved another in its place, the result is all there is of
    // what was read.
    const auto takeBack = [&](std::string why, int err) {
        const auto now = source.identityAt(listed.name, true);
        const auto made = results.identityAt(resultName, false);
        const bool undone = now && source.matches(*now, read) && made &&
                            made->inode == record.resultInode &&
                            results.removeIfSame(resultName, *made) && flushToDisk(results.fd());
        result.outcome.target = path;
        result.keep(why + (undone ? "; its result was taken back" : ""), err);
        context.journal.clear();
        return false;
    };
    const std::string name = baseName(resultName) + extension(listed.name);
    record.keptName = name;
    context.journal.record(record);
    context.reached(CommitStep::Keeping, result.outcome.source);
    const bool sameFileSystem = source.identity().device == results.identity().device;
    const FolderCapabilities can = results.capabilities();
    int err = ENOTSUP;
    // The name no longer leads to the file read (the game saved another in its place): what was
    // read is copied from the file still open instead.
    bool replaced = false;
    if (sameFileSystem && can.noReplaceRename) {
        if (const auto moved = results.moveHere(source, listed.name, name)) {
            const auto there = results.identityAt(*moved, false);
            if (there && results.matches(*there, read)) {
                result.outcome.kept = results.path() + *moved;
                if (!flushToDisk(results.fd())) {
                    // Both stand where they should; only a power loss could undo the move.
                    const int flushError = errno;
                    result.keep(systemReason("Cannot flush " + results.path() + *moved, flushError),
                                flushError);
                }
                context.journal.clear();
                return true;
            }
            // Not ours to keep: it goes back, and stays for a later run to convert.
            source.moveHere(results, *moved, listed.name);
            replaced = true;
        } else {
            err = errno;
            if (err != ENOTSUP && err != EXDEV) {
                return takeBack(systemReason("Cannot keep the original beside " + path, err), err);
            }
        }
    }
    std::optional<std::string> carried;
    if (!replaced && sameFileSystem && can.hardLinks) {
        carried = results.linkHere(source, listed.name, name);
        err = errno;
        const auto linked = carried ? results.identityAt(*carried, false) : std::nullopt;
        if (carried && (!linked || !results.matches(*linked, read))) {
            if (linked) {
                results.removeIfSame(*carried, *linked);
            }
            carried.reset();
            replaced = true;
        }
    }
    std::unique_ptr<PendingFile> copy;
    if (!carried && (replaced || err == ENOTSUP || err == EXDEV)) {
        std::uint32_t sum = 0;
        unsigned long long inode = 0;
        copy = unnamedCopy(results, shot, sum, inode);
        if (!copy) {
            err = errno;
            return takeBack(systemReason("Cannot keep the original beside " + path, err), err);
        }
        if (sum != record.keptChecksum) {
            return takeBack(changed, 0);  // written anew in place: what was read is gone
        }
        record.keptInode = inode;
        record.keptPendingInode = inode;
        context.journal.record(record);
        carried = results.claimFreeName(name, *copy, [&](const CopyStep& step) {
            record.keptName = step.name;
            if (step.inode != 0) {
                record.keptInode = step.inode;
            }
            context.journal.record(record);
        });
        err = errno;
        if (carried && !copy->close()) {
            err = errno;
            carried.reset();
        }
    }
    if (!carried || !flushToDisk(results.fd())) {
        if (carried) {
            err = errno;
        }
        return takeBack(systemReason("Cannot keep the original beside " + path, err), err);
    }
    result.outcome.kept = results.path() + *carried;
    removeScreenshot(context, source, listed.name, read, record, changed, result);
    context.journal.clear();
    return true;
}

// How the result gets its name: a claim of a free one in its folder, which never replaces; told
// the steps of a copy so that the journal knows the file it makes.
using ClaimName = std::function<std::optional<std::string>(const CopyWatch& watch)>;

enum class Named {
    Done,         // named, flushed, and the screenshot removed or kept as `result` says
    Changed,      // the screenshot changed since it was read; nothing was named
    ClaimFailed,  // no name could be given (errno says why); nothing was named
};

// The one way a screenshot is left behind its result: the journal's record, the screenshot
// looked at once more, the claim of a free name, the result flushed with its folder, the
// screenshot removed if unchanged, the record cleared. `close` ends the result's file, if any.
Named nameThenRemove(CommitContext& context, Folder& source, Folder& results,
                     const ListedScreenshot& listed, const OpenedScreenshot& shot,
                     CommitRecord& record, const ClaimName& claim,
                     const std::function<bool()>& close, const char* changed, Outcome& result) {
    context.journal.record(record);
    context.reached(CommitStep::BeforeNaming, result.outcome.source);
    // Once, here, after both the read and the wait for this turn: a game that wrote the file anew
    // during either moved times that never go back.
    if (!unchangedSinceOpened(source, listed.name, shot)) {
        context.journal.clear();
        return Named::Changed;
    }
    const std::optional<std::string> claimed = claim([&](const CopyStep& step) {
        record.resultName = step.name;
        if (step.inode != 0) {
            record.resultInode = step.inode;
        }
        context.journal.record(record);
        context.reached(step.inode != 0 ? CommitStep::CopyMade : CommitStep::CopyTried,
                        result.outcome.source);
    });
    if (!claimed) {
        const int err = errno;
        context.journal.clear();
        errno = err;
        return Named::ClaimFailed;
    }
    result.outcome.target = results.path() + *claimed;
    context.reached(CommitStep::Named, result.outcome.source);
    if (!close() || !flushToDisk(results.fd())) {
        const int err = errno;
        context.journal.clear();
        result.keep(systemReason("Cannot flush " + result.outcome.target, err), err);
        return Named::Done;
    }
    context.reached(CommitStep::Flushed, result.outcome.source);
    if (record.keepOriginal) {
        keepBeside(context, source, results, listed, shot, *claimed, record, changed, result);
        return Named::Done;
    }
    removeScreenshot(context, source, listed.name, FileIdentity::of(shot.status), record, changed,
                     result);
    context.journal.clear();
    return Named::Done;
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
        Folder& source = context.folders.at(listed.place);
        const std::string path = source.path() + listed.name;
        converter.setSourcePicture(path);
        encoded->shot = openScreenshot(source, listed.name);
        const OpenedScreenshot& shot = encoded->shot;
        if (!shot.stillBeingWritten.empty()) {
            return endWith(Kind::Kept, shot.stillBeingWritten);
        }
        encoded->place = context.places.of(listed, shot.status, true);
        const ResultPlace& place = encoded->place;
        if (!place.problem.empty()) {
            return endWith(place.errorNumber != 0 ? Kind::Failed : Kind::Kept, place.problem,
                           place.errorNumber);
        }
        Folder& results = *place.folder;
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
    Outcome result;
    result.outcome.source = source.path() + listed.name;
    if (encoded.shot.fd) {
        result.outcome.read = FileIdentity::of(encoded.shot.status);
    }
    if (encoded.place.name.empty()) {
        encoded.place = placeForMessage(context, listed, encoded.shot.status);
    }
    const ResultPlace& place = encoded.place;
    if (const auto& setback = encoded.setback) {
        using Kind = EncodedScreenshot::Setback::Kind;
        result.outcome.target = wouldBe(place);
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
    Folder& results = *place.folder;
    PendingFile& output = *encoded.output;
    const FileIdentity read = FileIdentity::of(encoded.shot.status);

    CommitRecord record = recordOf(listed, read, results);
    record.resultStem = place.stem;
    if (context.keepOriginal) {
        // What the screenshot is, for the journal to know it beside its result: its own inode
        // once renamed or linked there, these bytes once copied.
        const std::optional<std::uint32_t> sum = checksumOfFile(encoded.shot.fd.get());
        if (!sum) {
            const int err = errno;
            result.outcome.target = wouldBe(place);
            result.fail(systemReason("Cannot read " + result.outcome.source, err), err);
            return result.finish(ScreenshotResult::Converted);
        }
        record.keepOriginal = true;
        record.keptInode = read.inode;
        record.keptChecksum = *sum;
    }
    if (const auto made = identityOf(output.fd())) {
        record.resultInode = made->inode;
        record.pendingInode = made->inode;
    }
    record.resultSize = encoded.size;
    record.resultChecksum = encoded.checksum;
    const Named named = nameThenRemove(
        context, source, results, listed, encoded.shot, record,
        [&](const CopyWatch& watch) { return results.claimFreeName(place.name, output, watch); },
        [&] { return output.close(); }, kChangedWhileConverted, result);
    if (named == Named::Changed) {
        encoded.output.reset();
        result.outcome.target = wouldBe(place);
        result.keep(kChangedWhileConverted);
    } else if (named == Named::ClaimFailed) {
        const int err = errno;
        result.outcome.target = wouldBe(place);
        result.fail(formatMessage("Cannot create file %s", context.rename || !place.stem.empty()
                                                               ? results.path() + place.name
                                                               : result.outcome.target),
                    err);
    }
    return result.finish(ScreenshotResult::Converted);
}

namespace {

constexpr const char* kChangedWhileMoved = "It changed while it was moved";

// How a screenshot reaches the destination, in the order tried: one rename that never replaces
// (nothing copied, nothing can stand twice); where the file system has none, a hard link made
// without replacing and then the screenshot removed; across file systems, or with neither, a copy
// named as a converted result is. The folder's capabilities (os/folder.h) decide; a way the file
// system turns out to lack on the first try is not tried again.
enum class Carry { Rename, Link, Copy };

// The move by a link or a copy: the result stands before the screenshot goes, so the journal
// records it first. False only when the way was not to be had (a link: no links here; nothing was
// done then), errno saying why.
bool carryAndRemove(CommitContext& context, Folder& source, const ListedScreenshot& listed,
                    const OpenedScreenshot& shot, const ResultPlace& place, Carry carry,
                    Outcome& result) {
    Folder& destination = *place.folder;
    const std::string& target = place.name;
    const FileIdentity read = FileIdentity::of(shot.status);
    const auto cannotMove = [&](int err) {
        result.outcome.target = wouldBe(place);
        result.keep(systemReason("Cannot move to " + result.outcome.target, err), err);
    };
    CommitRecord record = recordOf(listed, read, destination);
    record.resultStem = place.stem;
    record.resultSize = read.size;

    std::unique_ptr<PendingFile> copy;
    ClaimName claim;
    if (carry == Carry::Copy) {
        unsigned long long inode = 0;
        copy = unnamedCopy(destination, shot, record.resultChecksum, inode);
        if (!copy) {
            cannotMove(errno);
            return true;
        }
        record.resultInode = inode;
        record.pendingInode = inode;
        claim = [&](const CopyWatch& watch) {
            return destination.claimFreeName(target, *copy, watch);
        };
    } else {
        const std::optional<std::uint32_t> sum = checksumOfFile(shot.fd.get());
        if (!sum) {
            cannotMove(errno);
            return true;
        }
        record.resultChecksum = *sum;
        record.resultInode = read.inode;
        record.pendingInode = read.inode;
        claim = [&](const CopyWatch&) { return destination.linkHere(source, listed.name, target); };
    }
    const Named named = nameThenRemove(
        context, source, destination, listed, shot, record, claim,
        [&] { return !copy || copy->close(); }, kChangedWhileMoved, result);
    if (named == Named::Changed) {
        result.outcome.target = wouldBe(place);
        result.keep(kChangedWhileMoved);
    } else if (named == Named::ClaimFailed) {
        const int err = errno;
        if (!copy && (err == ENOTSUP || err == EXDEV)) {
            errno = err;
            return false;
        }
        cannotMove(err);
    }
    return true;
}

// The move by one rename. False when the file system has none that refuses to replace, or the
// destination is on another one (errno ENOTSUP or EXDEV): nothing was done then.
bool renameInto(CommitContext& context, Folder& source, const ListedScreenshot& listed,
                const FileIdentity& checked, const ResultPlace& place, Outcome& result) {
    Folder& destination = *place.folder;
    const std::string& target = place.name;
    context.reached(CommitStep::BeforeNaming, result.outcome.source);
    const std::optional<std::string> renamed = destination.moveHere(source, listed.name, target);
    if (!renamed) {
        const int err = errno;
        if (err == ENOTSUP || err == EXDEV) {
            errno = err;
            return false;
        }
        result.outcome.target = wouldBe(place);
        result.keep(systemReason("Cannot move to " + result.outcome.target, err), err);
        return true;
    }
    result.outcome.target = destination.path() + *renamed;
    const std::optional<FileIdentity> moved = destination.identityAt(*renamed, false);
    if (!moved || !moved->sameFile(checked)) {
        // Another file took the screenshot's place between the look and the move: it goes back,
        // and stays for a later run to look at.
        if (source.moveHere(destination, *renamed, listed.name)) {
            result.outcome.target = wouldBe(place);
        }
        result.keep(kChangedWhileMoved);
        return true;
    }
    if (!flushToDisk(destination.fd())) {
        const int err = errno;
        result.keep(systemReason("Cannot flush " + result.outcome.target, err), err);
    }
    return true;
}

}  // namespace

ScreenshotOutcome commitMove(CommitContext& context, const ListedScreenshot& listed) {
    Folder& source = context.folders.at(listed.place);
    Outcome result;
    result.outcome.source = source.path() + listed.name;

    const std::optional<struct stat> entry = source.status(listed.name, false);
    if (!entry) {
        const int err = errno;
        result.outcome.target = wouldBe(placeForMessage(context, listed, {}));
        result.keep(systemReason("Cannot move to " + result.outcome.target, err), err);
        return result.finish(ScreenshotResult::Moved);
    }
    if (S_ISLNK(entry->st_mode)) {
        // Moved, a link would point elsewhere or at nothing; the picture is not ours to move.
        result.outcome.target = wouldBe(placeForMessage(context, listed, *entry));
        result.keep("It is a symbolic link; links are not moved");
        return result.finish(ScreenshotResult::Moved);
    }
    OpenedScreenshot shot;
    if (S_ISREG(entry->st_mode)) {
        shot = openScreenshot(source, listed.name);
        if (shot.fd) {
            result.outcome.read = FileIdentity::of(shot.status);
        }
        if (!shot.stillBeingWritten.empty()) {
            result.outcome.target = wouldBe(placeForMessage(context, listed, *entry));
            result.keep(shot.stillBeingWritten);
            result.outcome.lookAgainAt = shot.lookAgainAt;
            return result.finish(ScreenshotResult::Moved);
        }
    }
    const ResultPlace place = context.places.of(listed, *entry, true);
    if (!place.problem.empty()) {
        result.outcome.target = wouldBe(place);
        if (place.errorNumber != 0) {
            result.fail(place.problem, place.errorNumber);
        } else {
            result.keep(place.problem);
        }
        return result.finish(ScreenshotResult::Moved);
    }
    Folder& destination = *place.folder;
    if (!destination.valid()) {
        result.outcome.target = place.folderPath + place.name;
        result.keep(systemReason("Cannot move to " + result.outcome.target, ENOENT), ENOENT);
        return result.finish(ScreenshotResult::Moved);
    }
    const FileIdentity checked = shot.fd ? FileIdentity::of(shot.status) : FileIdentity::of(*entry);
    const bool sameFileSystem = source.identity().device == destination.identity().device;
    const FolderCapabilities can = destination.capabilities();
    for (const Carry carry : {Carry::Rename, Carry::Link, Carry::Copy}) {
        if (carry != Carry::Copy &&
            (!sameFileSystem || (carry == Carry::Rename ? !can.noReplaceRename : !can.hardLinks))) {
            continue;
        }
        if (carry != Carry::Rename && !shot.fd) {
            break;  // only a regular file's bytes can be carried
        }
        const bool done = carry == Carry::Rename
                              ? renameInto(context, source, listed, checked, place, result)
                              : carryAndRemove(context, source, listed, shot, place, carry, result);
        if (done) {
            return result.finish(ScreenshotResult::Moved);
        }
    }
    const int err = shot.fd ? errno : ENOTSUP;
    result.outcome.target = wouldBe(place);
    result.keep(systemReason("Cannot move to " + result.outcome.target, err), err);
    return result.finish(ScreenshotResult::Moved);
}

}  // namespace pelliwick
