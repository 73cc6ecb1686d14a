/*
 * Opens a game's screenshot folders and lists what they hold. Listing and name checks choose the
 * pattern from the place in the same way, so both agree on what a screenshot is.
 */
#include "convert/screenshotplaces.h"

#include "base/pathterms.h"
#include "os/filesystem.h"

namespace pelliwick {

std::string systemFolderPath(const std::string& gameDirectory) {
    return includeTrailingDelimiter(gameDirectory) + kSystemFolderName;
}

ScreenshotFolders::ScreenshotFolders(const std::string& gameDirectory)
    : system(systemFolderPath(gameDirectory)) {
    // Without a valid system folder nothing is opened inside it, and listScreenshots passes over a
    // folder that is not valid.
    if (system.valid()) {
        screenshots = Folder(system, kScreenshotsFolderName);
    }
}

std::vector<ListedScreenshot> listScreenshots(ScreenshotFolders& folders) {
    std::vector<ListedScreenshot> listed;
    // This order puts the bitmaps ahead of the PNGs.
    for (const ScreenshotPlace place : {ScreenshotPlace::System, ScreenshotPlace::Screenshots}) {
        Folder& folder = folders.at(place);
        if (!folder.valid()) {
            continue;
        }
        for (std::string& name :
             folder.list(place == ScreenshotPlace::System ? kBitmapPattern : kPngPattern)) {
            listed.push_back({place, std::move(name)});
        }
    }
    return listed;
}

bool isScreenshotName(ScreenshotPlace place, const std::string& name) {
    return matchesPattern(name, place == ScreenshotPlace::System ? kBitmapPattern : kPngPattern);
}

}  // namespace pelliwick
