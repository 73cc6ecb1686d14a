// CommitJournal: how a run killed between naming a screenshot's result and removing the screenshot
// is finished by the next run, instead of converting the screenshot a second time.
//
// Before a result gets its name, one record says whose result it is (the screenshot's place, name
// and identity), where it will stand (its folder, and that folder's identity) and what it is (the
// inode, size and checksum of the file made for it). Where the file system names a result by a
// copy (neither links nor a rename that refuses to replace: exFAT through FUSE), the record is
// written again with the name tried before the copy's file is made and with its inode once it
// stands, so that a copy cut short is known for ours and removed. Once the screenshot is removed,
// or kept, the record is cleared. The journal is a hidden file in the game's system folder
// (".pelliwick-journal", made at a run's first commit and removed at its end, or at the end of a
// watch), written and read only under the run lock, and holds one record at most: results are named
// one at a time. It is not flushed to disk: it is there for kills; after a power loss without it a
// screenshot is at worst converted twice. Where it cannot be written (a read-only folder) runs go
// on without it, and so they do when the name holds anything but a regular file with one link (a
// link, a second name of a file elsewhere, a folder): that is left alone, neither read nor
// written.
//
// Finishing a record never costs a screenshot: the screenshot is deleted only when its result
// stands whole where the record says (same inode, size and checksum) under a name a result of it
// bears (its own stem or a timestamp name, numbered or not, with a result's extension), is not
// the screenshot itself, and the screenshot is still the file that was read. A result found only
// under the hidden name it waited under before its naming is removed, and its screenshot
// converted again; so is a copy cut short. In every other case the screenshot stays, or, should
// the kill have caught it taken away under its private name, it is put back under its own name
// (the next free "_N" one if that was taken meanwhile). The empty placeholder that holds the
// private name first where the file system has no rename that refuses to replace is never put back:
// found there while the screenshot read still stands under its name, it is removed.
//
// A screenshot to be kept beside its result (an original kept) is carried there only after its
// result is named, and the record says so from the start. Its result then counts as whole only
// once the screenshot stands whole beside it as well (its own file, renamed or linked there, or a
// whole copy of its bytes, under the name recorded for it); else a copy of it cut short is let go,
// the result taken back, and the screenshot stays where it was, so that the next run converts it
// once; a result whose screenshot no longer stands (the game saved another in its place) is all
// there is of it, and stays. A result a name template placed is known by the stem the template
// made, in the folder the record names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "convert/screenshotplaces.h"
#include "os/checksum.h"
#include "os/fileidentity.h"
#include "os/folder.h"
#include "os/uniquefd.h"

namespace pelliwick {

struct CommitRecord {
    std::uint64_t id = 0;  // names the screenshot's private name (screenshotremoval.h)
    ScreenshotPlace place = ScreenshotPlace::System;
    std::string name;                    // the screenshot's name, as on disk
    FileIdentity screenshot;             // as it was read (links followed)
    std::string resultFolder;            // the result's folder, as on disk
    FileIdentity resultFolderIdentity;   // its device and inode
    unsigned long long resultInode = 0;  // the file that becomes the result
    long long resultSize = 0;
    std::uint32_t resultChecksum = 0;
    // The file made for the result under no name or a hidden one; the result itself but where a
    // file system without links or a rename that refuses to replace names it by a copy
    // (os/folder.h, CopyStep), whose new file is then resultInode, under resultName.
    unsigned long long pendingInode = 0;
    std::string resultName;    // the name a copy tries or made; empty otherwise
    long long recordedAt = 0;  // seconds since 1970, when the record was first made
    // The stem a name template made of the result's name (its folders are in resultFolder); empty
    // without one.
    std::string resultStem;
    // The screenshot is kept beside its result instead of being deleted (keptName below), carried
    // there once the result is named: moved by one rename, linked, or copied, as a move is.
    bool keepOriginal = false;
    std::string keptName;  // the name it is given there, before any "_N"; a copy's name as tried
    unsigned long long keptInode = 0;         // a copy's file; else the screenshot's own inode
    unsigned long long keptPendingInode = 0;  // a copy's file under no name
    std::uint32_t keptChecksum = 0;           // the screenshot's bytes

    // A record with a fresh id.
    static CommitRecord fresh();
    std::string privateName() const;
};

// The private name under which a screenshot is taken away on its way out (Folder's
// removeIfUnchanged).
std::string privateNameFor(unsigned long long id);

class CommitJournal {
public:
    explicit CommitJournal(Folder& system);
    CommitJournal(const CommitJournal&) = delete;
    CommitJournal& operator=(const CommitJournal&) = delete;

    // Finishes what a killed run left (see above), before the run lists anything. True when a
    // record was found: its folders may have changed in ways their indexes did not see.
    bool finishWhatWasLeft(ScreenshotFolders& folders);
    // Before the result is named. False when the journal cannot be written: the commit goes on
    // without it (a kill may then leave two results for one screenshot, never none).
    bool record(const CommitRecord& record);
    // The screenshot is handled: removed, or kept.
    void clear();
    // Removes the journal when it holds no record; under the run lock.
    void removeIfEmpty();

private:
    bool open();
    bool stillOurs() const;
    void finish(const CommitRecord& record, Folder& source);

    Folder& m_system;
    UniqueFd m_file;
    bool m_unusable = false;
};

// The journal's record as text, and back; exposed for the tests.
std::string recordText(const CommitRecord& record);
std::optional<CommitRecord> parseRecord(const std::string& text);

}  // namespace pelliwick
