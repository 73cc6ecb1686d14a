#include "gui/autostartentry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string_view>
#include <utility>

#include "base/exceptions.h"
#include "base/textlines.h"
#include "os/fileops.h"
#include "os/filesystem.h"
#include "os/uniquefd.h"
#include "settings/settingspath.h"

namespace pelliwick::gui {

namespace {

constexpr std::string_view kFileName = "org.pelliwick.Pelliwick.desktop";
// The line that makes an entry ours.
constexpr std::string_view kMark = "X-Pelliwick-Autostart=true";
// An autostart entry is a few hundred bytes; anything much larger is not one of ours.
constexpr std::size_t kMaxEntrySize = 64 * 1024;

bool hasLine(std::string_view text, std::string_view line) {
    bool found = false;
    forEachLine(text, [&](std::string_view each) { found = found || each == line; });
    return found;
}

// The content of the regular file at `path` itself (a link is no entry of ours), if any.
std::optional<std::string> readEntry(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return readRegularFile(path, kMaxEntrySize);
}

// The executable as one argument of an Exec line: quoted where the desktop entry rules want it,
// with "%" doubled and backslashes escaped again for the string the line is.
std::string execArgument(const std::string& executable) {
    constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string argument;
    const bool quoted = executable.find_first_of(kReserved) != std::string::npos;
    if (quoted) {
        argument += '"';
    }
    for (const char c : executable) {
        if (quoted && (c == '"' || c == '`' || c == '$' || c == '\\')) {
            argument += '\\';
        }
        argument += c;
        if (c == '%') {
            argument += '%';
        }
    }
    if (quoted) {
        argument += '"';
    }
    std::string line;
    for (const char c : argument) {
        line += c;
        if (c == '\\') {
            line += '\\';
        }
    }
    return line;
}

}  // namespace

AutostartEntry::AutostartEntry(std::string folder, std::string executable)
    : m_folder(std::move(folder)),
      m_path(m_folder + "/" + std::string(kFileName)),
      m_executable(std::move(executable)) {}

std::string AutostartEntry::userFolder() {
    const std::string config = processUserConfigFolder();
    return config.empty() ? std::string() : config + "/autostart";
}

AutostartEntry::State AutostartEntry::state() const {
    struct stat info {};
    if (::lstat(m_path.c_str(), &info) != 0) {
        // ENOTDIR: a file stands where a folder above would be, so nothing can be here.
        return errno == ENOENT || errno == ENOTDIR ? State::Absent : State::Foreign;
    }
    const std::optional<std::string> entry = readEntry(m_path);
    return entry && hasLine(*entry, kMark) ? State::Ours : State::Foreign;
}

bool AutostartEntry::startsAtLogin() const {
    switch (state()) {
        case State::Absent:
            return false;
        case State::Ours:
            return true;
        case State::Foreign:
            break;
    }
    const std::optional<std::string> entry = readRegularFile(m_path, kMaxEntrySize);
    return !(entry && hasLine(*entry, "Hidden=true"));
}

std::string AutostartEntry::contents() const {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Pelliwick\n"
           "Comment=Convert new game screenshots as they come, from the tray\n"
           "Exec=" +
           execArgument(m_executable) +
           " --minimized\n"
           "Icon=org.pelliwick.Pelliwick\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n" +
           std::string(kMark) + "\n";
}

void AutostartEntry::enable() const {
    const std::string cannot = formatMessage("Cannot create file %s", m_path);
    switch (state()) {
        case State::Foreign:
            throw EFCreateError(cannot + ": another program's file stands there");
        case State::Ours:
            if (readEntry(m_path) == contents()) {
                return;
            }
            // Ours, for another executable: taken away to be written anew.
            ::unlink(m_path.c_str());
            break;
        case State::Absent:
            break;
    }
    if (m_folder.empty() || (!folderExists(m_folder) && !forceDirectories(m_folder))) {
        throw EFCreateError(cannot);
    }
    // O_EXCL: a file that came meanwhile, whoever's, is never written over or through.
    UniqueFd fd(::open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd) {
        throw EFCreateError(cannot);
    }
    const std::string text = contents();
    if (!writeAll(fd.get(), text.data(), text.size()) || !flushToDisk(fd.get())) {
        ::unlink(m_path.c_str());
        throw EFCreateError(cannot);
    }
}

void AutostartEntry::disable() const {
    if (state() == State::Ours) {
        ::unlink(m_path.c_str());
    }
}

}  // namespace pelliwick::gui
