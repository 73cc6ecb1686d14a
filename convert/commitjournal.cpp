#include "convert/commitjournal.h"

#include <sys/random.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <functional>
#include <sstream>
#include <vector>

#include "base/hexdigit.h"
#include "base/pathterms.h"
#include "choices/outputformat.h"
#include "convert/naming.h"
#include "os/fileops.h"
#include "os/folder.h"
#include "os/pendingfile.h"

namespace pelliwick {

namespace {

constexpr const char* kJournalName = ".pelliwick-journal";
// The first form lacks the fields of a copy, the second those of a name template and of an
// original kept; both are still read, so that an update between a kill and the next run loses
// nothing.
constexpr const char* kRecordTag = "pelliwick-commit-3";
constexpr const char* kSecondRecordTag = "pelliwick-commit-2";
constexpr const char* kFirstRecordTag = "pelliwick-commit-1";
// How far a file system may round a file's times down (FAT's two-second steps).
constexpr long long kCoarsestTimeStep = 2;
// A record is a line of a few hundred bytes; anything much larger is not ours.
constexpr std::size_t kMaxJournal = 64 * 1024;

// Names are stored as hex because a space or newline in one would split a field or end the record
// early: "a b" becomes "612062". The cast to unsigned char keeps bytes above 127 from giving a
// negative index into the digits.
std::string hexOf(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

// Undoes hexOf, two digits to a byte: "4a" gives 4 * 16 + 10 = 74, the letter J. An odd length or
// a character that is no hex digit gives nothing, while empty text gives an empty string, which
// parseRecord refuses itself.
std::optional<std::string> bytesOf(const std::string& hex) {
    if (hex.size() % 2 != 0) {
        return std::nullopt;
    }
    std::string bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = hexDigitValue(hex[i]);
        const int low = hexDigitValue(hex[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

// A name in a record: "-" for none.
std::string hexOrDash(const std::string& name) {
    return name.empty() ? std::string("-") : hexOf(name);
}

// A name read back from a record: one name (no "/"), or none.
std::optional<std::string> nameOf(const std::string& text) {
    auto name = text == "-" ? std::optional<std::string>("") : bytesOf(text);
    if (name && name->find('/') != std::string::npos) {
        return std::nullopt;
    }
    return name;
}

std::uint32_t checksumOf(const std::string& text) {
    Checksum sum;
    sum.add(text.data(), text.size());
    return sum.value();
}

// Whether `name` is one a result of the record's screenshot can bear: the screenshot's own stem, a
// timestamp name or the stem its name template made, numbered "_N" or not, with a result format's
// extension, or the screenshot's own in another folder (a move). Beside the screenshot its own
// extension never counts: a screenshot there could then pass for the result of another.
bool isResultName(const CommitRecord& record, const std::string& name, bool besideScreenshot) {
    const std::string ext = extension(name);
    const std::string ownExt = extension(record.name);
    bool known = !besideScreenshot && ext == ownExt;
    for (const OutputFormat format : kOutputFormats) {
        known = known || (ext == formatExtension(format) && !(besideScreenshot && ext == ownExt));
    }
    if (!known) {
        return false;
    }
    const std::string own = baseName(record.name);
    const auto bornBy = [&](std::string_view stem) {
        return stem == own || isTimestampStem(stem) ||
               (!record.resultStem.empty() && stem == record.resultStem);
    };
    const std::string stem = baseName(name);
    return bornBy(stem) || bornBy(unnumberedStem(stem));
}

// Whether `status` is that of the file a copy made for the record's result and left before the
// journal knew its inode (a kill right after the exclusive create of exFAT's naming): a regular
// file with one name, empty, made no earlier than the record.
// Where inode numbers do not last, a copy's file is known by its name and its time alone, cut short
// at any length.
bool isCopyJustMade(const CommitRecord& record, const struct stat& status, bool anyLength) {
    return S_ISREG(status.st_mode) && status.st_nlink == 1 &&
           (anyLength ? static_cast<long long>(status.st_size) != record.resultSize
                      : status.st_size == 0) &&
           static_cast<long long>(status.st_mtim.tv_sec) + kCoarsestTimeStep >= record.recordedAt;
}

// The regular file under `name` in `folder`, on the device of the record's result folder, opened
// for reading without following a link, its status in `status`; `inode` 0: whatever its inode.
// Invalid when no such file stands there.
UniqueFd openResultFile(const Folder& folder, const std::string& name, unsigned long long inode,
                        const CommitRecord& record, struct stat& status) {
    UniqueFd file = folder.openForReading(name, false);
    if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        (inode != 0 && static_cast<unsigned long long>(status.st_ino) != inode) ||
        static_cast<unsigned long long>(status.st_dev) != record.resultFolderIdentity.device) {
        return {};
    }
    return file;
}

// Shows `look` each name in `folder` of the file `inode` and, when it is another, of the file
// `pending` it waited in under no name or a hidden one (a copy's).
void lookAtNamesOf(const Folder& folder, unsigned long long inode, unsigned long long pending,
                   const std::function<void(const std::string&, unsigned long long)>& look) {
    for (const unsigned long long each : {inode, pending == inode ? 0 : pending}) {
        if (each == 0) {
            continue;
        }
        for (const std::string& name : folder.namesOf(each)) {
            look(name, each);
        }
    }
}

// A copy killed between its last byte and its time bears the time of the copy: it gets its
// screenshot's.
void giveScreenshotTime(int fd, const struct stat& status, const CommitRecord& record) {
    const struct timespec taken = {static_cast<std::time_t>(record.screenshot.modifiedSeconds),
                                   static_cast<long>(record.screenshot.modifiedNanoseconds)};
    if (status.st_mtim.tv_sec != taken.tv_sec || status.st_mtim.tv_nsec != taken.tv_nsec) {
        bool kept = false;
        setModificationTime(fd, taken, kept);
    }
}

// Whether the record's result stands whole where it says: the same inode in the same folder, a
// regular file of the same size and checksum, under a name a result of its screenshot bears. A
// result is never taken under the hidden name it waited under before it was named: a kill before
// its naming leaves it there, and it is let go here, its screenshot kept to be converted again
// (also a kill between the naming and the letting go of the hidden name leaves both). So is a copy
// a kill caught midway under the result's name.
std::optional<std::string> settleResult(const CommitRecord& record, Folder& source) {
    Folder folder(record.resultFolder);
    if (!folder.valid()) {
        return std::nullopt;
    }
    // Where inode numbers do not last (exfat-fuse), a folder and a file are told by where they
    // stand and what they hold; there every result is a copy, and the record names it.
    const bool lasting = folder.inodesLast();
    const bool sameFolder = lasting
                                ? folder.identity().sameFile(record.resultFolderIdentity)
                                : folder.identity().device == record.resultFolderIdentity.device;
    if (!sameFolder) {
        return std::nullopt;
    }
    const bool beside =
        lasting ? folder.identity().sameFile(source.identity()) : folder.path() == source.path();
    if (beside && record.resultInode == record.screenshot.inode &&
        record.resultFolderIdentity.device == record.screenshot.device) {
        return std::nullopt;  // the screenshot itself; only a move by a link leaves it in two
                              // folders
    }
    std::optional<std::string> whole;
    std::vector<std::pair<std::string, FileIdentity>> letGo;
    // `inode` 0: the file under the name, whatever its inode.
    const auto look = [&](const std::string& name, unsigned long long inode) {
        struct stat status {};
        const UniqueFd file = openResultFile(folder, name, inode, record, status);
        if (!file) {
            return;
        }
        const bool result = inode == 0 || inode == record.resultInode;
        const bool complete = result &&
                              static_cast<long long>(status.st_size) == record.resultSize &&
                              checksumOfFile(file.get()) == record.resultChecksum;
        if (isPendingFileName(name)) {
            letGo.emplace_back(name, FileIdentity::of(status));
        } else if (complete && isResultName(record, name, beside)) {
            whole = name;
            giveScreenshotTime(file.get(), status, record);
        } else if (!complete && name == record.resultName && status.st_nlink == 1 &&
                   (inode == 0 ? isCopyJustMade(record, status, true)
                               : inode != record.pendingInode)) {
            letGo.emplace_back(name, FileIdentity::of(status));  // a copy cut short
        }
    };
    if (!lasting) {
        if (!record.resultName.empty()) {
            look(record.resultName, 0);
        }
    } else {
        lookAtNamesOf(folder, record.resultInode, record.pendingInode, look);
        if (!record.resultName.empty() && record.resultInode == record.pendingInode) {
            const std::optional<struct stat> made = folder.status(record.resultName, false);
            if (made && static_cast<unsigned long long>(made->st_ino) != record.pendingInode &&
                isCopyJustMade(record, *made, false)) {
                letGo.emplace_back(record.resultName, FileIdentity::of(*made));
            }
        }
    }
    for (const auto& [name, identity] : letGo) {
        folder.removeIfSame(name, identity);
    }
    // A copy's hidden file a kill caught before it was let go (its inode is not known where inode
    // numbers do not last); the run clears the destination's own, but a folder of a name template
    // may see no run again.
    removeAbandonedPendingFiles(folder);
    return whole;
}

// Whether the screenshot that the record keeps beside its result stands there whole: under the
// name recorded for it (numbered or not), the screenshot's own file (a rename or a link carried
// it) or a whole copy of its bytes. A copy of it cut short, or left under its hidden name, is let
// go.
bool settleKept(const CommitRecord& record) {
    if (record.keptName.empty()) {
        return false;  // a kill came before its carry began
    }
    Folder folder(record.resultFolder);
    if (!folder.valid()) {
        return false;
    }
    const auto isKeptName = [&](const std::string& name) {
        return extension(name) == extension(record.keptName) &&
               (name == record.keptName ||
                unnumberedStem(baseName(name)) == baseName(record.keptName));
    };
    bool whole = false;
    std::vector<std::pair<std::string, FileIdentity>> letGo;
    // `inode` 0: the file under the name, whatever its inode.
    const auto look = [&](const std::string& name, unsigned long long inode) {
        struct stat status {};
        const UniqueFd file = openResultFile(folder, name, inode, record, status);
        if (!file) {
            return;
        }
        if (isPendingFileName(name)) {
            letGo.emplace_back(name, FileIdentity::of(status));
            return;
        }
        const bool complete = static_cast<long long>(status.st_size) == record.screenshot.size &&
                              checksumOfFile(file.get()) == record.keptChecksum;
        if (complete && isKeptName(name)) {
            whole = true;
            giveScreenshotTime(file.get(), status, record);
        } else if (!complete && name == record.keptName && status.st_nlink == 1 &&
                   static_cast<unsigned long long>(status.st_ino) != record.screenshot.inode &&
                   static_cast<long long>(status.st_mtim.tv_sec) + kCoarsestTimeStep >=
                       record.recordedAt) {
            letGo.emplace_back(name, FileIdentity::of(status));  // a copy cut short
        }
    };
    if (!folder.inodesLast()) {
        look(record.keptName, 0);
    } else {
        lookAtNamesOf(folder, record.keptInode, record.keptPendingInode, look);
    }
    for (const auto& [name, identity] : letGo) {
        folder.removeIfSame(name, identity);
    }
    return whole;
}

// Whether the screenshot read still stands under its name or, taken away by a kill, under its
// private one: then it is converted again, its result taken back; else the result is all there
// is of it.
bool stillStands(Folder& source, const CommitRecord& record) {
    for (const std::string& name : {record.name, record.privateName()}) {
        const auto there = source.identityAt(name, true);
        if (there && source.matches(*there, record.screenshot)) {
            return true;
        }
    }
    return false;
}

// Takes back the result found whole under `name`: its screenshot never reached its place beside
// it, and stays to be converted again.
void takeBackResult(const CommitRecord& record, const std::string& name) {
    Folder folder(record.resultFolder);
    const auto made = folder.identityAt(name, false);
    if (made && made->inode == record.resultInode) {
        folder.removeIfSame(name, *made);
    }
}

// Whether the private name holds the empty placeholder that takes the screenshot's place first
// where the file system has no rename that refuses to replace (Folder::removeIfUnchanged): a kill
// came before the screenshot was renamed over it. Told by its form and by the screenshot read
// still standing under its own name, as it does only while that rename has not come; anything
// else under the private name is put back, not removed.
bool placeholderLeft(Folder& source, const std::string& taken, const CommitRecord& record) {
    const std::optional<struct stat> status = source.status(taken, false);
    if (!status || !S_ISREG(status->st_mode) || status->st_size != 0 || status->st_nlink != 1 ||
        source.matches(FileIdentity::of(*status), record.screenshot)) {
        return false;
    }
    const auto screenshot = source.identityAt(record.name, true);
    return screenshot && source.matches(*screenshot, record.screenshot);
}

}  // namespace

CommitRecord CommitRecord::fresh() {
    CommitRecord record;
    if (getrandom(&record.id, sizeof record.id, GRND_NONBLOCK) !=
        static_cast<ssize_t>(sizeof record.id)) {
        record.id = static_cast<std::uint64_t>(getpid()) * 0x9E3779B97F4A7C15ull ^
                    static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&record));
    }
    record.recordedAt = static_cast<long long>(std::time(nullptr));
    return record;
}

std::string CommitRecord::privateName() const {
    return privateNameFor(id);
}

std::string privateNameFor(unsigned long long id) {
    char name[48];
    // The leading dot keeps it out of every screenshot mask and out of a user's sight.
    std::snprintf(name, sizeof name, ".pelliwick-%016llx.taken", id);
    return name;
}

std::string recordText(const CommitRecord& r) {
    std::ostringstream line;
    line << kRecordTag << ' ' << std::hex << r.id << std::dec << ' '
         << (r.place == ScreenshotPlace::System ? 0 : 1) << ' ' << hexOf(r.name) << ' '
         << r.screenshot.device << ' ' << r.screenshot.inode << ' ' << r.screenshot.size << ' '
         << r.screenshot.modifiedSeconds << ' ' << r.screenshot.modifiedNanoseconds << ' '
         << hexOf(r.resultFolder) << ' ' << r.resultFolderIdentity.device << ' '
         << r.resultFolderIdentity.inode << ' ' << r.resultInode << ' ' << r.resultSize << ' '
         << std::hex << r.resultChecksum << std::dec << ' ' << r.pendingInode << ' '
         << hexOrDash(r.resultName) << ' ' << r.recordedAt << ' ' << hexOrDash(r.resultStem) << ' '
         << (r.keepOriginal ? 1 : 0) << ' ' << hexOrDash(r.keptName) << ' ' << r.keptInode << ' '
         << r.keptPendingInode << ' ' << std::hex << r.keptChecksum << std::dec;
    const std::string text = line.str();
    std::ostringstream sealed;
    sealed << text << ' ' << std::hex << checksumOf(text) << '\n';
    return sealed.str();
}

std::optional<CommitRecord> parseRecord(const std::string& text) {
    const std::size_t end = text.find('\n');
    if (end == std::string::npos) {
        return std::nullopt;  // cut short
    }
    const std::string line = text.substr(0, end);
    const std::size_t seal = line.rfind(' ');
    if (seal == std::string::npos) {
        return std::nullopt;
    }
    std::istringstream sealText(line.substr(seal + 1));
    std::uint32_t sealValue = 0;
    if (!(sealText >> std::hex >> sealValue) || sealValue != checksumOf(line.substr(0, seal))) {
        return std::nullopt;
    }
    std::istringstream in(line.substr(0, seal));
    std::string tag;
    std::string name;
    std::string folder;
    int place = -1;
    CommitRecord r;
    in >> tag >> std::hex >> r.id >> std::dec >> place >> name >> r.screenshot.device >>
        r.screenshot.inode >> r.screenshot.size >> r.screenshot.modifiedSeconds >>
        r.screenshot.modifiedNanoseconds >> folder >> r.resultFolderIdentity.device >>
        r.resultFolderIdentity.inode >> r.resultInode >> r.resultSize >> std::hex >>
        r.resultChecksum >> std::dec;
    if (tag == kFirstRecordTag) {
        r.pendingInode = r.resultInode;
    } else if (tag == kRecordTag || tag == kSecondRecordTag) {
        std::string tried;
        in >> r.pendingInode >> tried >> r.recordedAt;
        const auto triedName = nameOf(tried);
        if (!triedName) {
            return std::nullopt;
        }
        r.resultName = *triedName;
    }
    if (tag == kRecordTag) {
        std::string stem;
        std::string kept;
        int keep = -1;
        in >> stem >> keep >> kept >> r.keptInode >> r.keptPendingInode >> std::hex >>
            r.keptChecksum >> std::dec;
        const auto stemName = nameOf(stem);
        const auto keptName = nameOf(kept);
        if (!stemName || !keptName || (keep != 0 && keep != 1)) {
            return std::nullopt;
        }
        r.resultStem = *stemName;
        r.keepOriginal = keep == 1;
        r.keptName = *keptName;
    }
    const auto nameBytes = bytesOf(name);
    const auto folderBytes = bytesOf(folder);
    if (!in || (tag != kRecordTag && tag != kSecondRecordTag && tag != kFirstRecordTag) ||
        (place != 0 && place != 1) || !nameBytes || !folderBytes || nameBytes->empty() ||
        nameBytes->find('/') != std::string::npos || folderBytes->empty()) {
        return std::nullopt;
    }
    r.place = place == 0 ? ScreenshotPlace::System : ScreenshotPlace::Screenshots;
    r.name = *nameBytes;
    r.resultFolder = *folderBytes;
    return r;
}

CommitJournal::CommitJournal(Folder& system) : m_system(system) {}

bool CommitJournal::open() {
    if (m_file) {
        return true;
    }
    if (m_unusable || !m_system.valid()) {
        return false;
    }
    // Something not ours under the name (a link, a second name of a file elsewhere, which would
    // be written through), or a folder that takes no new file: runs go on without a journal.
    m_file = m_system.openPrivateFile(kJournalName);
    m_unusable = !m_file;
    return !m_unusable;
}

bool CommitJournal::stillOurs() const {
    const auto ours = identityOf(m_file.get());
    const auto there = m_system.identityAt(kJournalName, false);
    return ours && there && ours->sameFile(*there);
}

bool CommitJournal::finishWhatWasLeft(ScreenshotFolders& folders) {
    if (m_file && !stillOurs()) {
        // Another program's run may have removed the file between two of ours (a watch's passes).
        m_file.reset();
    }
    if (!m_system.valid() || !m_system.has(kJournalName) || !open()) {
        return false;
    }
    std::string text(kMaxJournal, '\0');
    const ssize_t got = ::pread(m_file.get(), text.data(), text.size(), 0);
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    const std::optional<CommitRecord> record = parseRecord(text);
    if (record) {
        finish(*record, folders.at(record->place));
    }
    clear();
    return record.has_value();
}

void CommitJournal::finish(const CommitRecord& record, Folder& source) {
    if (!source.valid()) {
        return;
    }
    std::optional<std::string> result = settleResult(record, source);
    if (result && record.keepOriginal && !settleKept(record) && stillStands(source, record)) {
        takeBackResult(record, *result);
        result.reset();
    }
    const bool whole = result.has_value();
    const std::string taken = record.privateName();
    if (placeholderLeft(source, taken, record)) {
        if (const auto placeholder = source.identityAt(taken, false)) {
            source.removeIfSame(taken, *placeholder);
        }
    }
    if (source.has(taken)) {
        const auto there = source.identityAt(taken, true);
        const auto entry = source.identityAt(taken, false);
        const bool removed = whole && there && source.matches(*there, record.screenshot) && entry &&
                             source.removeIfSame(taken, *entry);
        if (!removed) {
            source.putBack(taken, record.name);
        }
    } else if (whole) {
        const auto there = source.identityAt(record.name, true);
        if (there && source.matches(*there, record.screenshot)) {
            source.removeIfUnchanged(record.name, record.screenshot, taken);
        }
    }
}

bool CommitJournal::record(const CommitRecord& record) {
    if (!open()) {
        return false;
    }
    const std::string text = recordText(record);
    // Writing starts at offset 0, so a shorter record would leave the tail of a longer one: 300
    // bytes over 320 leave 20, which the truncation cuts off. If either step fails, the journal is
    // emptied rather than left half written.
    if (::pwrite(m_file.get(), text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()) ||
        ::ftruncate(m_file.get(), static_cast<off_t>(text.size())) != 0) {
        clear();
        return false;
    }
    return true;
}

void CommitJournal::removeIfEmpty() {
    if (!m_file) {
        return;
    }
    struct stat status {};
    const auto ours = identityOf(m_file.get());
    if (::fstat(m_file.get(), &status) == 0 && status.st_size == 0 && ours && stillOurs()) {
        m_system.removeIfSame(kJournalName, *ours);
    }
    m_file.reset();
}

void CommitJournal::clear() {
    if (m_file) {
        static_cast<void>(::ftruncate(m_file.get(), 0));
    }
}

}  // namespace pelliwick
