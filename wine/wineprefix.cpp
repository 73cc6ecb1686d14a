#include "wine/wineprefix.h"

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "base/asciicase.h"
#include "os/filesystem.h"
#include "os/userfolders.h"

namespace pelliwick {

namespace {

std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

bool isAbsolute(std::string_view path) {
    return !path.empty() && path.front() == '/';
}

bool isDelimiter(char c) {
    return c == '\\' || c == '/';
}

// Splits on the delimiters and takes "." and ".." by their meaning, never going above the start:
// "a\.\..\..\b" gives {"b"}. Empty components (doubled delimiters) count as none.
std::vector<std::string> normalizedComponents(std::string_view path) {
    std::vector<std::string> components;
    std::size_t pos = 0;
    while (pos <= path.size()) {
        std::size_t end = pos;
        while (end < path.size() && !isDelimiter(path[end])) {
            ++end;
        }
        const std::string_view part = path.substr(pos, end - pos);
        if (part == "..") {
            if (!components.empty()) {
                components.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            components.emplace_back(part);
        }
        pos = end + 1;
    }
    return components;
}

std::string asFolder(std::string path) {
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    return path;
}

bool hasDotDot(std::string_view path) {
    std::size_t pos = 0;
    while (pos <= path.size()) {
        std::size_t end = path.find('/', pos);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        if (path.substr(pos, end - pos) == "..") {
            return true;
        }
        pos = end + 1;
    }
    return false;
}

std::optional<std::string> readLink(const std::string& path) {
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t length = readlink(path.c_str(), buffer.data(), buffer.size());
        if (length < 0) {
            return std::nullopt;
        }
        if (static_cast<std::size_t>(length) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(length));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

WineEnvironment processWineEnvironment() {
    WineEnvironment environment;
    if (const char* prefix = std::getenv("WINEPREFIX")) {
        environment.winePrefix = prefix;
    }
    environment.home = homeFolder();
    return environment;
}

WinePrefix::WinePrefix(std::string root) : m_root(withoutTrailingSlashes(std::move(root))) {}

WinePrefix WinePrefix::fromEnvironment(const WineEnvironment& environment) {
    if (!environment.winePrefix.empty()) {
        if (isAbsolute(environment.winePrefix)) {
            return WinePrefix(environment.winePrefix);
        }
        // Wine stops at a relative prefix rather than guess what it is relative to; taking
        // ~/.wine instead would offer the games of a prefix the user did not name.
        WinePrefix none{std::string()};
        none.m_refusal =
            "invalid directory " + environment.winePrefix + " in WINEPREFIX: not an absolute path";
        return none;
    }
    if (isAbsolute(environment.home)) {
        return WinePrefix(withoutTrailingSlashes(environment.home) + "/.wine");
    }
    return WinePrefix(std::string());
}

std::string WinePrefix::driveFolder(char letter) const {
    const char drive = lowerAscii(letter);
    if (m_root.empty() || drive < 'a' || drive > 'z') {
        return {};
    }
    const std::string base = m_root == "/" ? std::string() : m_root;
    const std::string devices = base + "/dosdevices/";
    const std::string link = devices + drive + ':';
    if (const auto target = readLink(link)) {
        if (isAbsolute(*target)) {
            return asFolder(*target);
        }
        // Taking ".." by text is only right for the step out of dosdevices, a real folder;
        // anything deeper is left to the kernel through the link itself.
        const std::string_view relative(*target);
        const bool up = relative.starts_with("../");
        const std::string_view below = up ? relative.substr(3) : relative;
        if (!hasDotDot(below) && !isSymbolicLink(withoutTrailingSlashes(devices))) {
            return asFolder((up ? base + "/" : devices) + std::string(below));
        }
        return link + '/';
    }
    if (drive == 'c' && !entryExists(link)) {
        return base + "/drive_c/";
    }
    return link + '/';
}

std::string WinePrefix::hostPath(std::string_view windowsPath) const {
    if (m_root.empty() || windowsPath.size() < 2 || windowsPath[1] != ':') {
        return {};
    }
    std::string result = driveFolder(windowsPath[0]);
    if (result.empty()) {
        return {};
    }
    const std::string_view rest = windowsPath.substr(2);
    const auto components = normalizedComponents(rest);
    for (const auto& component : components) {
        result += component;
        result += '/';
    }
    const bool trailing = !rest.empty() && isDelimiter(rest.back());
    if (!trailing && result.size() > 1) {
        result.pop_back();
    }
    return resolvePath(result);
}

}  // namespace pelliwick
