#include "convert/commitjournal.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>
#include <zlib.h>

#include <cinttypes>
#include <cstdio>
#include <sstream>
#include <vector>

#include "base/hexdigit.h"
#include "base/pathterms.h"
#include "choices/outputformat.h"
#include "convert/naming.h"
#include "convert/screenshotremoval.h"
#include "os/fileops.h"
#include "os/folder.h"
#include "os/pendingfile.h"

namespace pelliwick {

namespace {

constexpr const char* kJournalName = ".pelliwick-journal";
constexpr const char* kRecordTag = "pelliwick-commit-1";
// A record is a line of a few hundred bytes; anything much larger is not ours.
constexpr std::size_t kMaxJournal = 64 * 1024;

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

std::uint32_t checksumOf(const std::string& text) {
    Checksum sum;
    sum.add(text.data(), text.size());
    return sum.value();
}

// Whether `name` is one a result of the record's screenshot can bear: the screenshot's own stem or
// a timestamp name, numbered "_N" or not, with a result format's extension, or the screenshot's
// own in another folder (a move). Beside the screenshot its own extension never counts: a
// screenshot there could then pass for the result of another.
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
    const auto bornBy = [&](std::string_view stem) { return stem == own || isTimestampStem(stem); };
    const std::string stem = baseName(name);
    return bornBy(stem) || bornBy(unnumberedStem(stem));
}

// Whether the record's result stands whole where it says: the same inode in the same folder, a
// regular file of the same size and checksum, under a name a result of its screenshot bears. A
// result is never taken under the hidden name it waited under before it was named: a kill before
// its naming leaves it there, and it is let go here, its screenshot kept to be converted again
// (also a kill between the naming and the letting go of the hidden name leaves both).
bool settleResult(const CommitRecord& record, const Folder& source) {
    Folder folder(record.resultFolder);
    if (!folder.valid() || !folder.identity().sameFile(record.resultFolderIdentity)) {
        return false;
    }
    const bool beside = folder.identity().sameFile(source.identity());
    if (beside && record.resultInode == record.screenshot.inode &&
        record.resultFolderIdentity.device == record.screenshot.device) {
        return false;  // the screenshot itself; only a move by a link leaves it in two folders
    }
    bool whole = false;
    for (const std::string& name : namesOfInode(folder.fd(), record.resultInode)) {
        UniqueFd file(
            ::openat(folder.fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat status {};
        if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
            static_cast<unsigned long long>(status.st_ino) != record.resultInode ||
            static_cast<unsigned long long>(status.st_dev) != record.resultFolderIdentity.device ||
            static_cast<long long>(status.st_size) != record.resultSize ||
            checksumOfFile(file.get()) != record.resultChecksum) {
            continue;
        }
        if (isPendingFileName(name)) {
            ::unlinkat(folder.fd(), name.c_str(), 0);
        } else if (isResultName(record, name, beside)) {
            whole = true;
        }
    }
    return whole;
}

// Whether the private name holds the empty placeholder that takes the screenshot's place first
// where the file system has no rename that refuses to replace (os/fileops.h, takeAway): a kill
// came before the screenshot was renamed over it. Told by its form and by the screenshot read
// still standing under its own name, as it does only while that rename has not come; anything
// else under the private name is put back, not removed.
bool placeholderLeft(Folder& source, const std::string& taken, const CommitRecord& record) {
    struct stat status {};
    if (::fstatat(source.fd(), taken.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(status.st_mode) || status.st_size != 0 || status.st_nlink != 1 ||
        FileIdentity::of(status).sameFile(record.screenshot)) {
        return false;
    }
    const auto screenshot = identityAt(source.fd(), record.name, true);
    return screenshot && *screenshot == record.screenshot;
}

}  // namespace

CommitRecord CommitRecord::fresh() {
    CommitRecord record;
    if (getrandom(&record.id, sizeof record.id, GRND_NONBLOCK) !=
        static_cast<ssize_t>(sizeof record.id)) {
        record.id = static_cast<std::uint64_t>(getpid()) * 0x9E3779B97F4A7C15ull ^
                    static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&record));
    }
    return record;
}

std::string CommitRecord::privateName() const {
    return privateNameFor(id);
}

void Checksum::add(const void* data, std::size_t size) {
    m_value = static_cast<std::uint32_t>(
        crc32_z(m_value, static_cast<const Bytef*>(data), static_cast<z_size_t>(size)));
}

std::optional<std::uint32_t> checksumOfFile(int fd) {
    Checksum sum;
    std::vector<char> buffer(1 << 16);
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), at);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return std::nullopt;
        }
        if (got == 0) {
            return sum.value();
        }
        sum.add(buffer.data(), static_cast<std::size_t>(got));
        at += got;
    }
}

std::string recordText(const CommitRecord& r) {
    std::ostringstream line;
    line << kRecordTag << ' ' << std::hex << r.id << std::dec << ' '
         << (r.place == ScreenshotPlace::System ? 0 : 1) << ' ' << hexOf(r.name) << ' '
         << r.screenshot.device << ' ' << r.screenshot.inode << ' ' << r.screenshot.size << ' '
         << r.screenshot.modifiedSeconds << ' ' << r.screenshot.modifiedNanoseconds << ' '
         << hexOf(r.resultFolder) << ' ' << r.resultFolderIdentity.device << ' '
         << r.resultFolderIdentity.inode << ' ' << r.resultInode << ' ' << r.resultSize << ' '
         << std::hex << r.resultChecksum;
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
        r.resultChecksum;
    const auto nameBytes = bytesOf(name);
    const auto folderBytes = bytesOf(folder);
    if (!in || tag != kRecordTag || (place != 0 && place != 1) || !nameBytes || !folderBytes ||
        nameBytes->empty() || nameBytes->find('/') != std::string::npos || folderBytes->empty()) {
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
    m_system.add(kJournalName, [&] {
        m_file = UniqueFd(::openat(m_system.fd(), kJournalName,
                                   O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
        return static_cast<bool>(m_file);
    });
    struct stat status {};
    if (!m_file || ::fstat(m_file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_nlink != 1) {
        // Something not ours stands under the name (a second name of a file elsewhere would be
        // written through), or the folder takes no new file.
        m_file.reset();
        m_unusable = true;
        return false;
    }
    return true;
}

void CommitJournal::finishWhatWasLeft(ScreenshotFolders& folders) {
    if (m_file) {
        // Another program's run may have removed the file between two of ours (a watch's passes).
        const auto ours = identityOf(m_file.get());
        const auto there = identityAt(m_system.fd(), kJournalName, false);
        if (!ours || !there || !ours->sameFile(*there)) {
            m_file.reset();
        }
    }
    if (!m_system.valid() || !entryExistsAt(m_system.fd(), kJournalName) || !open()) {
        return;
    }
    std::string text(kMaxJournal, '\0');
    const ssize_t got = ::pread(m_file.get(), text.data(), text.size(), 0);
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    const std::optional<CommitRecord> record = parseRecord(text);
    if (record) {
        Folder& source = folders.at(record->place);
        if (source.valid()) {
            const bool whole = settleResult(*record, source);
            const std::string taken = record->privateName();
            bool takenAway = entryExistsAt(source.fd(), taken);
            if (takenAway && placeholderLeft(source, taken, *record)) {
                takenAway = !source.remove(
                    taken, [&] { return ::unlinkat(source.fd(), taken.c_str(), 0) == 0; });
            }
            if (takenAway) {
                const auto there = identityAt(source.fd(), taken, true);
                const bool removed =
                    whole && there && *there == record->screenshot && source.remove(taken, [&] {
                        return ::unlinkat(source.fd(), taken.c_str(), 0) == 0;
                    });
                if (!removed) {
                    putBack(source, taken, record->name);
                }
            } else if (whole) {
                const auto there = identityAt(source.fd(), record->name, true);
                if (there && *there == record->screenshot) {
                    removeIfUnchanged(source, record->name, record->screenshot, taken);
                }
            }
        }
    }
    clear();
}

bool CommitJournal::record(const CommitRecord& record) {
    if (!open()) {
        return false;
    }
    const std::string text = recordText(record);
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
    const auto there = identityAt(m_system.fd(), kJournalName, false);
    if (::fstat(m_file.get(), &status) == 0 && status.st_size == 0 && ours && there &&
        ours->sameFile(*there)) {
        m_system.remove(kJournalName,
                        [&] { return ::unlinkat(m_system.fd(), kJournalName, 0) == 0; });
    }
    m_file.reset();
}

void CommitJournal::clear() {
    if (m_file) {
        static_cast<void>(::ftruncate(m_file.get(), 0));
    }
}

}  // namespace pelliwick
