#include "wine/wineregistry.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/asciicase.h"
#include "base/exceptions.h"
#include "base/hexdigit.h"
#include "base/utf.h"
#include "os/fileops.h"

namespace pelliwick {

namespace {

constexpr std::string_view kHeader = "WINE REGISTRY Version 2";
constexpr std::string_view kClassesRoot = "Software\\Classes\\";

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view trimLeft(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) {
        text.remove_prefix(1);
    }
    return text;
}

std::string_view trimRight(std::string_view text) {
    while (!text.empty() && isSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::string upToNul(std::string text) {
    const std::size_t nul = text.find('\0');
    if (nul != std::string::npos) {
        text.resize(nul);
    }
    return text;
}

// Index just past the escaped text that ends at an unescaped `end`, or npos when the text stops
// before it.
std::size_t findUnescaped(std::string_view text, std::size_t from, char end) {
    for (std::size_t i = from; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == end) {
            return i;
        }
    }
    return std::string_view::npos;
}

// A quoted text: the escaped part between the quotes, and nothing but blanks after them.
std::optional<std::string> parseQuoted(std::string_view data) {
    if (data.empty() || data.front() != '"') {
        return std::nullopt;
    }
    const std::size_t close = findUnescaped(data, 1, '"');
    if (close == std::string_view::npos || !trimRight(data.substr(close + 1)).empty()) {
        return std::nullopt;
    }
    return upToNul(unescapeRegistryText(data.substr(1, close - 1)));
}

// Comma-separated two-digit hex bytes, read as UTF-16LE text up to a first NUL unit.
std::optional<std::string> parseUtf16Hex(std::string_view data) {
    std::vector<std::uint8_t> bytes;
    data = trimLeft(trimRight(data));
    while (!data.empty()) {
        if (data.size() < 2 || hexDigitValue(data[0]) < 0 || hexDigitValue(data[1]) < 0) {
            return std::nullopt;
        }
        bytes.push_back(
            static_cast<std::uint8_t>(hexDigitValue(data[0]) * 16 + hexDigitValue(data[1])));
        data = trimLeft(data.substr(2));
        if (!data.empty()) {
            if (data.front() != ',') {
                return std::nullopt;
            }
            data = trimLeft(data.substr(1));
            if (data.empty()) {
                return std::nullopt;  // a byte list never ends in a comma
            }
        }
    }
    return utf16LeToUtf8(bytes);
}

// The number in "(N):" at the start of `data`, read in hex as Wine writes it, and the rest.
std::optional<std::pair<unsigned, std::string_view>> parseTypeNumber(std::string_view data) {
    if (data.empty() || data.front() != '(') {
        return std::nullopt;
    }
    unsigned number = 0;
    std::size_t i = 1;
    for (; i < data.size() && hexDigitValue(data[i]) >= 0 && i < 9; ++i) {
        number = number * 16 + static_cast<unsigned>(hexDigitValue(data[i]));
    }
    if (i == 1 || data.substr(i, 2) != "):") {
        return std::nullopt;
    }
    return std::pair{number, data.substr(i + 2)};
}

// What a default value line holds.
struct ParsedValue {
    bool invalidType = false;
    std::optional<std::string> text;  // nothing when malformed
};

ParsedValue parseDefaultData(std::string_view data) {
    if (data.starts_with("\"")) {
        return {false, parseQuoted(data)};
    }
    if (data.starts_with("str:")) {
        return {false, parseQuoted(data.substr(4))};
    }
    if (data.starts_with("str")) {
        if (const auto typed = parseTypeNumber(data.substr(3))) {
            if (typed->first == 2) {
                return {false, parseQuoted(typed->second)};
            }
            return {true, std::nullopt};
        }
        return {};
    }
    if (data.starts_with("hex")) {
        if (data.starts_with("hex:")) {
            return {true, std::nullopt};
        }
        if (const auto typed = parseTypeNumber(data.substr(3))) {
            if (typed->first == 1 || typed->first == 2) {
                return {false, parseUtf16Hex(typed->second)};
            }
            return {true, std::nullopt};
        }
        return {};
    }
    if (data.starts_with("dword:")) {
        return {true, std::nullopt};
    }
    return {};
}

// The unescaped name of a "[name] timestamp" line, or nothing when the line is cut short.
std::optional<std::string> keyNameOf(std::string_view line) {
    const std::size_t close = findUnescaped(line, 1, ']');
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    return unescapeRegistryText(line.substr(1, close - 1));
}

void stripCarriageReturn(std::string& line) {
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
}

// The lines of a registry file, read through a buffer of fixed size so that memory stays bounded
// by the longest line allowed, whatever the size of the file.
class RegistryLines {
public:
    explicit RegistryLines(int fd) : m_fd(fd), m_buffer(64 * 1024) {}

    // The next line without its line end (LF, or CR LF); false at the end of the file and once
    // reading has failed.
    bool next(std::string& line) {
        line.clear();
        while (!m_failed) {
            const auto begin = m_buffer.begin() + static_cast<std::ptrdiff_t>(m_start);
            const auto end = m_buffer.begin() + static_cast<std::ptrdiff_t>(m_end);
            const auto newline = std::find(begin, end, '\n');
            line.append(begin, newline);
            m_start = static_cast<std::size_t>(newline - m_buffer.begin());
            if (newline != end) {
                ++m_start;
                return accept(line);
            }
            // Too long already, even if a CR LF came next.
            if (line.size() > kRegistryLineMaxLength + 1) {
                m_failed = true;
                break;
            }
            if (!refill()) {
                if (m_failed || line.empty()) {
                    break;
                }
                m_unended = true;
                return accept(line);
            }
        }
        return false;
    }

    // Whether the last line given ended the file without a line end.
    bool unended() const { return m_unended; }
    // Whether reading stopped on an error, a line too long or a file too large.
    bool failed() const { return m_failed; }

private:
    bool accept(std::string& line) {
        stripCarriageReturn(line);
        m_failed = line.size() > kRegistryLineMaxLength;
        return !m_failed;
    }

    // False at the end of the file, and on failure.
    bool refill() {
        for (;;) {
            const ssize_t got = ::read(m_fd, m_buffer.data(), m_buffer.size());
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                m_failed = got < 0;
                return false;
            }
            m_start = 0;
            m_end = static_cast<std::size_t>(got);
            m_total += m_end;
            // The size was looked at before reading, but the file may be growing under us.
            m_failed = m_total > kRegistryFileMaxSize;
            return !m_failed;
        }
    }

    int m_fd;
    std::vector<char> m_buffer;
    std::size_t m_start = 0;
    std::size_t m_end = 0;
    std::uint64_t m_total = 0;
    bool m_unended = false;
    bool m_failed = false;
};

// The control character that a one-letter escape (\a \b \t \n \v \f \r \e) stands for.
std::optional<std::uint16_t> controlEscape(char letter) {
    static constexpr std::pair<char, std::uint16_t> kEscapes[] = {
        {'a', '\a'}, {'b', '\b'}, {'t', '\t'}, {'n', '\n'},
        {'v', '\v'}, {'f', '\f'}, {'r', '\r'}, {'e', 0x1B},
    };
    for (const auto& [escape, control] : kEscapes) {
        if (escape == letter) {
            return control;
        }
    }
    return std::nullopt;
}

}  // namespace

std::string unescapeRegistryText(std::string_view text) {
    Utf8Writer writer;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            writer.appendByte(text[i]);
            continue;
        }
        const char c = text[++i];
        if (const auto control = controlEscape(c)) {
            writer.appendUnit(*control);
            continue;
        }
        if (c == 'x') {
            unsigned value = 0;
            std::size_t digits = 0;
            while (digits < 4 && i + 1 < text.size() && hexDigitValue(text[i + 1]) >= 0) {
                value = value * 16 + static_cast<unsigned>(hexDigitValue(text[++i]));
                ++digits;
            }
            if (digits == 0) {
                writer.appendByte('x');
            } else {
                writer.appendUnit(static_cast<std::uint16_t>(value));
            }
        } else if (c >= '0' && c <= '7') {
            unsigned value = static_cast<unsigned>(c - '0');
            for (int n = 1;
                 n < 3 && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '7'; ++n) {
                value = value * 8 + static_cast<unsigned>(text[++i] - '0');
            }
            writer.appendUnit(static_cast<std::uint16_t>(value));
        } else {
            writer.appendByte(c);
        }
    }
    return writer.finish();
}

namespace {

// Reads every key of `keyNames` (full names in the file) in one pass.
std::vector<RegistryDefault> readRegistryFileDefaults(const std::string& registryFile,
                                                      const std::vector<std::string>& keyNames) {
    const std::vector<RegistryDefault> nothing(keyNames.size());
    const auto file = openRegularFileForReading(registryFile);
    if (!file || file->size > kRegistryFileMaxSize) {
        return nothing;
    }
    RegistryLines lines(file->fd.get());
    std::string line;
    if (!lines.next(line) || line != kHeader) {
        return nothing;
    }
    std::vector<RegistryDefault> results(keyNames.size());
    std::vector<std::size_t> current;  // the keys the section being read belongs to
    while (lines.next(line)) {
        if (line.starts_with("[")) {
            current.clear();
            if (const auto name = keyNameOf(line)) {
                for (std::size_t k = 0; k < keyNames.size(); ++k) {
                    if (equalIgnoringCase(*name, keyNames[k])) {
                        current.push_back(k);
                        results[k].keyFound = true;
                    }
                }
            }
            continue;
        }
        if (current.empty() || !line.starts_with("@=")) {
            continue;
        }
        std::string data = line.substr(2);
        bool complete = true;
        while (!data.empty() && data.back() == '\\' && data.size() <= kRegistryLineMaxLength) {
            data.pop_back();
            if (!lines.next(line)) {
                complete = false;
                break;
            }
            data += trimLeft(line);
        }
        if (data.size() > kRegistryLineMaxLength) {
            return nothing;
        }
        // Wine ends every line it writes. Hex data has no closing mark of its own, so a last line
        // without its line end is a file cut short inside the value, not a shorter value.
        if (lines.unended() && data.starts_with("hex")) {
            complete = false;
        }
        const ParsedValue parsed = parseDefaultData(data);
        for (const std::size_t k : current) {
            results[k].invalidType = parsed.invalidType;
            results[k].value = complete ? parsed.text : std::nullopt;
        }
    }
    if (lines.failed()) {
        return nothing;
    }
    return results;
}

std::string classesRootKeyName(std::string_view keyPath) {
    if (keyPath.starts_with("\\")) {
        keyPath.remove_prefix(1);
    }
    return std::string(kClassesRoot) + std::string(keyPath);
}

RegistryDefault raisingInvalidType(RegistryDefault found) {
    if (found.invalidType) {
        raiseInvalidDataType();
    }
    return found;
}

}  // namespace

void raiseInvalidDataType() {
    throw ERegistryException(formatMessage("Invalid data type for '%s'", ""));
}

RegistryDefault readRegistryFileDefault(const std::string& registryFile, std::string_view keyName) {
    return raisingInvalidType(
        std::move(readRegistryFileDefaults(registryFile, {std::string(keyName)}).front()));
}

std::vector<RegistryDefault> readClassesRootDefaults(
    const WinePrefix& prefix, const std::vector<std::string_view>& keyPaths) {
    std::vector<RegistryDefault> results(keyPaths.size());
    if (prefix.root().empty()) {
        return results;
    }
    std::vector<std::string> keyNames;
    for (const std::string_view keyPath : keyPaths) {
        keyNames.push_back(classesRootKeyName(keyPath));
    }
    const std::string base = prefix.root() == "/" ? std::string() : prefix.root();
    results = readRegistryFileDefaults(base + "/user.reg", keyNames);
    // system.reg is read only for the keys user.reg does not hold.
    std::vector<std::size_t> elsewhere;
    std::vector<std::string> elsewhereNames;
    for (std::size_t k = 0; k < keyNames.size(); ++k) {
        if (!results[k].keyFound) {
            elsewhere.push_back(k);
            elsewhereNames.push_back(keyNames[k]);
        }
    }
    if (!elsewhere.empty()) {
        std::vector<RegistryDefault> system =
            readRegistryFileDefaults(base + "/system.reg", elsewhereNames);
        for (std::size_t i = 0; i < elsewhere.size(); ++i) {
            results[elsewhere[i]] = std::move(system[i]);
        }
    }
    return results;
}

std::optional<std::string> readClassesRootDefault(const WinePrefix& prefix,
                                                  std::string_view keyPath) {
    return raisingInvalidType(std::move(readClassesRootDefaults(prefix, {keyPath}).front())).value;
}

}  // namespace pelliwick
