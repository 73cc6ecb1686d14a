// Committing one screenshot's result, always in one sequence: the journal records whose result it
// is (commitjournal.h); the screenshot is looked at once more (unchangedSinceOpened in
// screenshotfile.h: a rewrite in place drops the result unnamed); the result gets the first free
// name with a claim that never replaces (os/folder.h); it is flushed with its folder; the
// screenshot is removed, only if it is still the very file that was read; the record is cleared.
// The result was made whole and flushed under no name before (os/pendingfile.h), so a kill at any
// moment of the commit leaves, once the next run has looked, every screenshot with exactly one
// whole result.
//
// Every result has the screenshot's last-write time as its own from the moment it has a name. A
// move within one file system is one rename that never replaces, so nothing can be left twice.
// Where the file system has no such rename, the result is a hard link made without replacing;
// across file systems, or with neither, the screenshot is copied into a pending file in the
// destination. Both then follow the sequence above. Which way is taken follows from what the
// destination's file system can do (Folder::capabilities), found out once.
//
// Converting into the destination with the originals kept, the screenshot is not removed but
// carried beside its result the way a move carries it, under the result's name with its own
// extension; should that fail, the result is taken back and the screenshot stays, told why. Once
// the game saved another screenshot in its place, what was read is copied there from the file
// still open, and the new one stays for the next run; written anew in place, what was read is
// gone but for its result, which then stays.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "choices/choices.h"
#include "convert/commitjournal.h"
#include "convert/resultplace.h"
#include "convert/screenshotfile.h"
#include "convert/screenshotplaces.h"
#include "convert/tally.h"
#include "os/pendingfile.h"
#include "picture/pictureconverter.h"

namespace pelliwick {

// The moments of a commit at which another program may act; a test stands in for it.
enum class CommitStep {
    BeforeNaming,      // the result is whole and flushed under no name (a move: about to move)
    CopyTried,         // a copy's name is recorded; its file is about to be made (os/folder.h)
    CopyMade,          // the copy's file stands empty under the name, recorded; nothing copied
    Named,             // the result has its name
    Flushed,           // the result and its folder are on disk; the screenshot is still there
    Keeping,           // an original kept: its name beside the result is recorded; not yet carried
    BeforeTakingAway,  // the screenshot was found unchanged and is about to be taken away
    TakenAway,         // the screenshot stands under its private name
};

class CommitProbe {
public:
    virtual ~CommitProbe() = default;
    // `screenshot` is the screenshot's path as it stood on disk.
    virtual void reached(CommitStep step, const std::string& screenshot) = 0;
};

// A screenshot read and its result made whole and flushed under no name, or why not. Making it
// touches nothing anyone can see, so it may run ahead of the results before it, on any thread.
struct EncodedScreenshot {
    ListedScreenshot listed;
    OpenedScreenshot shot;
    // Where its result goes and what it is called; found once its file is open.
    ResultPlace place;
    std::unique_ptr<PendingFile> output;
    long long size = 0;
    std::uint32_t checksum = 0;
    // Why the screenshot's handling ends before its commit; nothing when its result is ready.
    struct Setback {
        enum class Kind {
            Kept,          // `message` says why it stays
            CannotCreate,  // no pending file could be made in the result's folder
            Failed,        // `message` is the error caught for it
        };
        Kind kind = Kind::Failed;
        std::string message;
        int errorNumber = 0;  // the system's error behind it, when there is one
    };
    std::optional<Setback> setback;
};

// What every commit of one run shares.
struct CommitContext {
    ScreenshotFolders& folders;
    bool rename = false;  // results named after their screenshots' times
    CommitJournal& journal;
    CommitProbe* probe = nullptr;
    // The format and quality of converted results; a move never re-encodes.
    EncodeOptions encoding;
    bool timeInPicture = false;  // each screenshot's capture time written inside its result
    // Where each result goes and what it is called: beside its screenshot, in the destination, or
    // where the name template says.
    ResultPlaces& places;
    // Converting into the destination, each screenshot is moved beside its result instead of
    // being deleted.
    bool keepOriginal = false;

    void reached(CommitStep step, const std::string& screenshot) const {
        if (probe != nullptr) {
            probe->reached(step, screenshot);
        }
    }
};

// Reads the screenshot and makes its result whole and flushed under no name in the folder it goes
// to, in the context's format, with the screenshot's last-write time as its own. Safe on any
// thread: it uses only the folders' descriptors.
std::unique_ptr<EncodedScreenshot> encodeScreenshot(CommitContext& context,
                                                    const ListedScreenshot& listed,
                                                    PictureConverter& converter);

// Names the encoded result and removes its screenshot, as said above. On the committing thread.
ScreenshotOutcome commitConverted(CommitContext& context, EncodedScreenshot& encoded);

// Moves the screenshot into the destination, as said above. On the committing thread.
ScreenshotOutcome commitMove(CommitContext& context, const ListedScreenshot& listed);

}  // namespace pelliwick
