#include "ini/inifile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>

#include "base/asciicase.h"
#include "base/exceptions.h"
#include "base/numberordefault.h"
#include "base/pathterms.h"
#include "os/fileops.h"
#include "os/filesystem.h"
#include "os/replacementfile.h"
#include "os/uniquefd.h"

namespace pelliwick {

namespace {

constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kLineEnd = "\r\n";

std::string_view trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::optional<std::string_view> sectionHeader(std::string_view text) {
    text = trim(text);
    if (text.empty() || text.front() != '[') {
        return std::nullopt;
    }
    text.remove_prefix(1);
    return trim(text.substr(0, text.find(']')));
}

struct Entry {
    std::string_view key;
    std::string_view value;
};

// A "key=value" line; comments, headers and lines without "=" are none.
std::optional<Entry> entryLine(std::string_view text) {
    const std::string_view trimmed = trim(text);
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '[') {
        return std::nullopt;
    }
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) {
        return std::nullopt;
    }
    return Entry{trim(text.substr(0, equals)), trim(text.substr(equals + 1))};
}

bool holdsLineBreak(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

std::string cutValue(std::string_view value) {
    return std::string(value.substr(0, kIniValueMaxLength));
}

std::string folderOf(const std::string& path) {
    const std::string folder = folderPart(path);
    return folder.empty() ? std::string(".") : folder;
}

bool folderWritable(const std::string& path) {
    const std::string folder = folderOf(path);
    return folderExists(folder) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

bool writeAllAtStart(int fd, std::string_view bytes) {
    return ::lseek(fd, 0, SEEK_SET) == 0 && writeAll(fd, bytes.data(), bytes.size());
}

// Rewrites the existing file at `path` with `content` where it stands, for a file the user may
// write in a folder that takes no new file from them (a shared install), where the rename cannot be
// had. What holds: nothing but the regular file named is written (a link put in its place is not
// followed, a FIFO never waited on); a disk too full for the new content refuses before a byte
// changes, wherever the file system lets the room be claimed first; a write that fails halfway puts
// the old bytes back, which fit where they stood. What does not: a crash or power loss during the
// write, or a failing write back, leaves the file torn, and a reader in the meantime may see it
// half written. The file keeps its owner, permissions and hard links.
bool rewriteInPlace(const std::string& path, std::string_view content) {
    const UniqueFd file(::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!file || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uint64_t>(st.st_size) > kIniFileMaxSize) {
        return false;
    }
    // What is there now, not what was read at the start: that is what a failure must leave.
    std::string old(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    while (got < old.size()) {
        const ssize_t n =
            ::pread(file.get(), old.data() + got, old.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    old.resize(got);
    if (content.size() > old.size() &&
        ::fallocate(file.get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(content.size())) != 0 &&
        (errno == ENOSPC || errno == EDQUOT)) {
        return false;
    }
    if (writeAllAtStart(file.get(), content) &&
        ::ftruncate(file.get(), static_cast<off_t>(content.size())) == 0 &&
        ::fsync(file.get()) == 0) {
        return true;
    }
    // Best effort: the failure is reported whether or not this works.
    if (::ftruncate(file.get(), static_cast<off_t>(old.size())) == 0 &&
        writeAllAtStart(file.get(), old)) {
        ::fsync(file.get());
    }
    return false;
}

}  // namespace

IniFile::IniFile(std::string_view path) {
    if (path.empty()) {
        m_unreadable = true;
        return;
    }
    std::error_code error;
    m_fileName = std::filesystem::absolute(std::filesystem::path(path), error).string();
    if (error) {
        m_fileName = std::string(path);
        m_unreadable = true;
        return;
    }
    m_target = resolvePath(m_fileName);

    if (isSymbolicLink(m_target)) {
        // Write through the link to the file it names, so that the link stays a link.
        const auto real = std::filesystem::canonical(m_target, error);
        if (error) {
            m_unreadable = true;
            return;
        }
        m_target = real.string();
    }

    m_unreadable = !readFile();
}

bool IniFile::readFile() {
    std::optional<std::string> text = readRegularFile(m_target, kIniFileMaxSize);
    if (!text) {
        return errno == ENOENT;
    }
    m_text = std::move(*text);

    m_lines.reserve(static_cast<std::size_t>(std::count(m_text.begin(), m_text.end(), '\n')) + 2);
    std::size_t start = 0;
    while (start < m_text.size()) {
        const std::size_t newline = m_text.find('\n', start);
        if (newline == std::string::npos) {
            m_lines.push_back({static_cast<std::uint32_t>(start),
                               static_cast<std::uint32_t>(m_text.size() - start), LineEnd::None});
            break;
        }
        const bool crlf = newline > start && m_text[newline - 1] == '\r';
        const std::size_t end = crlf ? newline - 1 : newline;
        m_lines.push_back({static_cast<std::uint32_t>(start),
                           static_cast<std::uint32_t>(end - start),
                           crlf ? LineEnd::CrLf : LineEnd::Lf});
        start = newline + 1;
    }
    // Lines we add end as the file's own do, so that an editor that kept a file to one kind of
    // line end does not find it mixed; a file without any keeps ours.
    const auto ended = std::find_if(m_lines.begin(), m_lines.end(),
                                    [](const Line& line) { return line.ending != LineEnd::None; });
    if (ended != m_lines.end()) {
        m_lineEnd = ended->ending;
    }
    if (!m_lines.empty() && textOf(m_lines.front()).starts_with(kByteOrderMark)) {
        // Keep the mark in the file but let the first line be read as what follows it.
        Line& first = m_lines.front();
        const Line mark{first.start, static_cast<std::uint32_t>(kByteOrderMark.size()),
                        LineEnd::None};
        first.start += mark.length;
        first.length -= mark.length;
        m_lines.insert(m_lines.begin(), mark);
    }
    return true;
}

std::string_view IniFile::textOf(const Line& line) const {
    return std::string_view(m_text).substr(line.start, line.length);
}

std::string_view IniFile::endingText(LineEnd ending) {
    switch (ending) {
        case LineEnd::Lf:
            return "\n";
        case LineEnd::CrLf:
            return kLineEnd;
        case LineEnd::None:
            break;
    }
    return {};
}

IniFile::Line IniFile::store(std::string_view text, LineEnd ending) {
    // Every change leaves the text it replaced behind. Rather than let a long life of changes pile
    // it up, the text still in use is laid out anew once the leftovers could outweigh it; as no
    // change may take the file past kIniFileMaxSize, m_text never holds more than twice that.
    if (m_text.size() + text.size() > 2 * kIniFileMaxSize) {
        std::string packed;
        packed.reserve(contentSize());
        for (Line& line : m_lines) {
            const std::string_view kept = textOf(line);
            line.start = static_cast<std::uint32_t>(packed.size());
            packed += kept;
        }
        m_text = std::move(packed);
    }
    const Line line{static_cast<std::uint32_t>(m_text.size()),
                    static_cast<std::uint32_t>(text.size()), ending};
    m_text += text;
    return line;
}

void IniFile::endLine(Line& line) const {
    if (line.ending != LineEnd::None) {
        return;
    }
    // A lone CR ending the file belongs to the line's text; an LF alone after it would make the
    // two one CR LF, and the CR would be gone from the value when the file is read again.
    const std::string_view text = textOf(line);
    line.ending = !text.empty() && text.back() == '\r' ? LineEnd::CrLf : m_lineEnd;
}

std::size_t IniFile::contentSize() const {
    std::size_t size = 0;
    for (const Line& line : m_lines) {
        size += line.length + endingText(line.ending).size();
    }
    return size;
}

IniFile::~IniFile() {
    try {
        updateFile();
    } catch (...) {
        // A release has no way to report; callers that care call updateFile themselves.
    }
}

std::size_t IniFile::findKey(std::string_view section, std::string_view key,
                             std::size_t* sectionEnd) const {
    *sectionEnd = std::string::npos;
    section = trim(section);
    key = trim(key);
    bool inSection = false;
    bool inFirstSection = false;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const std::string_view text = textOf(m_lines[i]);
        if (const auto header = sectionHeader(text)) {
            inSection = equalIgnoringCase(*header, section);
            inFirstSection = inSection && *sectionEnd == std::string::npos;
            if (inFirstSection) {
                *sectionEnd = i + 1;
            }
            continue;
        }
        if (!inSection) {
            continue;
        }
        if (const auto entry = entryLine(text)) {
            if (equalIgnoringCase(entry->key, key)) {
                return i;
            }
            if (inFirstSection) {
                *sectionEnd = i + 1;
            }
        }
    }
    return m_lines.size();
}

std::string IniFile::readString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const {
    std::size_t sectionEnd = 0;
    const std::size_t index = findKey(section, key, &sectionEnd);
    if (index == m_lines.size()) {
        return cutValue(defaultValue);
    }
    return cutValue(entryLine(textOf(m_lines[index]))->value);
}

bool IniFile::hasKey(std::string_view section, std::string_view key) const {
    std::size_t sectionEnd = 0;
    return findKey(section, key, &sectionEnd) != m_lines.size();
}

std::int32_t IniFile::readInteger(std::string_view section, std::string_view key,
                                  std::int32_t defaultValue) const {
    return numberOrDefault(readString(section, key, ""), defaultValue);
}

bool IniFile::readBool(std::string_view section, std::string_view key, bool defaultValue) const {
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool IniFile::writable() const {
    if (m_unreadable) {
        return false;
    }
    struct stat st {};
    if (::stat(m_target.c_str(), &st) != 0) {
        return errno == ENOENT && folderWritable(m_target);
    }
    // access() lets root write anything; a file without write bits is read-only for everyone. The
    // folder is not asked: a file it takes no new one beside is rewritten where it stands.
    return S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 &&
           ::access(m_target.c_str(), W_OK) == 0;
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
    auto refuse = [this]() {
        throw EIniFileException(formatMessage("Unable to write to %s", m_fileName));
    };
    const std::string_view bareKey = trim(key);
    const bool storable = !holdsLineBreak(section) && !holdsLineBreak(key) &&
                          !holdsLineBreak(value) && section.find(']') == std::string_view::npos &&
                          !bareKey.empty() && key.find('=') == std::string_view::npos &&
                          bareKey.front() != ';' && bareKey.front() != '[';
    if (!storable || !writable()) {
        refuse();
    }

    std::size_t sectionEnd = 0;
    const std::size_t index = findKey(section, key, &sectionEnd);
    const bool replacing = index < m_lines.size();
    // A new line may bring its section's header, a blank line before that and line ends for all.
    const std::size_t added =
        key.size() + 1 + value.size() + (replacing ? 0 : section.size() + 2 + 4 * kLineEnd.size());
    const std::size_t kept = contentSize() - (replacing ? m_lines[index].length : 0);
    if (added > kIniFileMaxSize - kept) {
        refuse();
    }

    std::string text(key);
    text += '=';
    text += value;

    if (replacing) {
        m_lines[index] = store(text, m_lines[index].ending);
    } else if (sectionEnd != std::string::npos) {
        endLine(m_lines[sectionEnd - 1]);
        m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(sectionEnd),
                       store(text, m_lineEnd));
    } else {
        if (!m_lines.empty()) {
            Line& last = m_lines.back();
            if (last.length != 0) {
                endLine(last);
            }
            if (!trim(textOf(last)).empty()) {
                m_lines.push_back(store("", m_lineEnd));
            }
        }
        m_lines.push_back(store("[" + std::string(section) + "]", m_lineEnd));
        m_lines.push_back(store(text, m_lineEnd));
    }
    m_pending = true;
}

void IniFile::writeInteger(std::string_view section, std::string_view key, std::int32_t value) {
    writeString(section, key, std::to_string(value));
}

void IniFile::writeBool(std::string_view section, std::string_view key, bool value) {
    writeString(section, key, value ? "1" : "0");
}

void IniFile::deleteKey(std::string_view section, std::string_view key) {
    std::size_t sectionEnd = 0;
    const std::size_t index = findKey(section, key, &sectionEnd);
    if (index == m_lines.size()) {
        return;
    }
    if (!writable()) {
        throw EIniFileException(formatMessage("Unable to write to %s", m_fileName));
    }
    m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(index));
    m_pending = true;
}

void IniFile::updateFile() {
    if (!m_pending) {
        return;
    }
    if (!writable()) {
        throw EIniFileException(formatMessage("Unable to write to %s", m_fileName));
    }
    writeWholeFile();
    m_pending = false;
}

void IniFile::writeWholeFile() const {
    auto fail = [this]() {
        throw EIniFileException(formatMessage("Unable to write to %s", m_fileName));
    };

    std::string content;
    content.reserve(contentSize());
    for (const Line& line : m_lines) {
        content += textOf(line);
        content += endingText(line.ending);
    }

    ReplacementFile replacement(m_target);
    if (!replacement.valid()) {
        // The folder takes no new file, but the file may still be ours to write.
        const bool folderClosed = errno == EACCES || errno == EPERM || errno == EROFS;
        if (!folderClosed || !rewriteInPlace(m_target, content)) {
            fail();
        }
        return;
    }
    if (!replacement.write(content.data(), content.size()) || !replacement.replace()) {
        fail();
    }
    // The rename itself must survive a crash too; the new file is already whole either way, so a
    // folder that cannot be flushed is no failure of the save.
    replacement.flushFolder();
}

}  // namespace pelliwick
