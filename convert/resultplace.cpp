#include "convert/resultplace.h"

#include <cerrno>
#include <chrono>
#include <variant>

#include "base/asciicase.h"
#include "base/exceptions.h"
#include "base/pathterms.h"
#include "convert/naming.h"
#include "os/pendingfile.h"

namespace pelliwick {

namespace {

// The result's name without a template: `plain` (the screenshot's own name with the result's
// extension), or with renaming its last-write time and that extension. A time outside 1980..2107
// gives no timestamp name, and the result keeps the screenshot's own name rather than becoming a
// hidden file named after its extension alone.
std::string plainName(const std::string& plain, const struct timespec& lastWrite, bool rename) {
    if (!rename) {
        return plain;
    }
    const std::string stamp = timestampName(static_cast<std::int64_t>(lastWrite.tv_sec));
    return stamp.empty() ? plain : stamp + extension(plain);
}

constexpr const char* kKeptAmongScreenshots =
    "A screenshot kept beside its result in %s would be taken again: that is among the folders "
    "screenshots are taken from";

}  // namespace

bool ResultPlaces::amongScreenshots(bool intoSystem, bool intoScreenshots,
                                    ResultPlace& place) const {
    const std::string shown = excludeTrailingDelimiter(place.folderPath);
    if (m_setup.keepOriginal && (intoSystem || intoScreenshots)) {
        place.problem = formatMessage(kKeptAmongScreenshots, shown);
        return true;
    }
    // As a destination among the game's folders is refused up front.
    if (resultsWouldBeScreenshots(m_setup.mode, m_setup.format, intoSystem, intoScreenshots)) {
        place.problem = formatMessage(
            "The name template puts results among the screenshots they are taken from (%s)", shown);
        return true;
    }
    return false;
}

ResultPlace ResultPlaces::of(const ListedScreenshot& listed, const struct stat& status, bool make) {
    ResultPlace place;
    const bool moving = m_setup.mode == ConversionMode::Move;
    const std::string ext =
        moving ? extension(listed.name) : std::string(formatExtension(m_setup.format));
    if (m_setup.mode == ConversionMode::Here || m_setup.nameTemplate == nullptr) {
        Folder& folder = m_setup.mode == ConversionMode::Here ? m_setup.folders.at(listed.place)
                                                              : m_setup.destination;
        place.folder = &folder;
        place.folderPath = folder.valid() ? folder.path() : m_setup.destinationText;
        place.name = plainName(moving ? listed.name : changeExtension(listed.name, ext),
                               status.st_mtim, m_setup.rename);
        if (m_setup.keepOriginal &&
            amongScreenshots(folder.sameFolderAs(m_setup.folders.system),
                             folder.sameFolderAs(m_setup.folders.screenshots), place)) {
            place.folder = nullptr;
        }
        return place;
    }
    const TemplateFacts facts{
        m_setup.game, baseName(listed.name),
        std::chrono::sys_seconds(std::chrono::seconds(status.st_mtim.tv_sec))};
    auto expanded = m_setup.nameTemplate->expand(facts);
    if (const auto* why = std::get_if<std::string>(&expanded)) {
        place.folderPath =
            m_setup.destination.valid() ? m_setup.destination.path() : m_setup.destinationText;
        place.problem = *why;
        return place;
    }
    std::vector<std::string>& parts = std::get<std::vector<std::string>>(expanded);
    place.stem = parts.back();
    place.name = place.stem + ext;
    parts.pop_back();
    place.folder = opened(parts, make, place);
    return place;
}

Folder* ResultPlaces::opened(const std::vector<std::string>& parts, bool make, ResultPlace& place) {
    const std::lock_guard lock(m_lock);
    Folder* at = &m_setup.destination;
    // A missing destination is the caller's to tell, as without a template: its own folder stands
    // for all those under it.
    bool missing = !at->valid();
    std::string path = missing ? m_setup.destinationText : at->path();
    std::string key;
    for (const std::string& part : parts) {
        key += lowerAscii(part) + "/";
        path += part + "/";
        if (const auto kept = m_opened.find(key); kept != m_opened.end()) {
            at = kept->second.get();
            path = at->path();
            continue;
        }
        if (missing) {
            continue;
        }
        // A screenshots folder the game lacks yet would be made here, and be the game's.
        if (at->sameFolderAs(m_setup.folders.system) &&
            lowerAscii(part) == kScreenshotsFolderName) {
            place.folderPath = path;
            if (amongScreenshots(false, true, place)) {
                return nullptr;
            }
        }
        Folder next = at->subfolder(part, make);
        if (!next.valid()) {
            const int err = errno;
            if (err == ENOENT && !make) {
                missing = true;  // a look that makes nothing: the rest would be new
                continue;
            }
            if (err == ELOOP) {
                place.problem = formatMessage(
                    "A symbolic link stands where the folder %s goes; results never go through "
                    "links",
                    excludeTrailingDelimiter(path));
            } else if (err == ENOTDIR) {
                place.problem = formatMessage("A file stands where the folder %s goes",
                                              excludeTrailingDelimiter(path));
            } else {
                place.problem = formatMessage("Cannot create folder %s", path);
                place.errorNumber = err;
            }
            place.folderPath = path;
            return nullptr;
        }
        if (make) {
            // Results a killed run was making ahead wait there under hidden names where the file
            // system has no unnamed files, as in the destination itself.
            removeAbandonedPendingFiles(next);
        }
        auto stored = std::make_unique<Folder>(std::move(next));
        at = stored.get();
        path = at->path();
        m_opened.emplace(key, std::move(stored));
    }
    place.folderPath = path;
    if (missing) {
        return m_setup.destination.valid() ? nullptr : &m_setup.destination;
    }
    if (amongScreenshots(at->sameFolderAs(m_setup.folders.system),
                         at->sameFolderAs(m_setup.folders.screenshots), place)) {
        return nullptr;
    }
    return at;
}

std::vector<Folder*> ResultPlaces::templateFolders() {
    const std::lock_guard lock(m_lock);
    std::vector<Folder*> folders;
    for (auto& [key, folder] : m_opened) {
        folders.push_back(folder.get());
    }
    return folders;
}

}  // namespace pelliwick
