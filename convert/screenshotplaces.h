// Where a game keeps its screenshots: bitmaps named "shot*.bmp" in its "system" folder and, since
// the community 469 patches of Unreal Tournament, PNGs named "shot*.png" in "system/screenshots",
// every name found ignoring case. The folders are opened once for a run (os/folder.h), so that a
// link swapped in under their paths meanwhile redirects nothing.
#pragma once

#include <string>
#include <vector>

#include "choices/choices.h"
#include "os/folder.h"

namespace pelliwick {

inline constexpr const char* kSystemFolderName = "system";
inline constexpr const char* kScreenshotsFolderName = "screenshots";
inline constexpr const char* kBitmapPattern = "shot*.bmp";
inline constexpr const char* kPngPattern = "shot*.png";

// The path of the game's "system" folder, as spelled from `gameDirectory` (resolvePath gives it as
// it stands on disk).
std::string systemFolderPath(const std::string& gameDirectory);

enum class ScreenshotPlace {
    System,       // bitmaps, in the game's "system" folder
    Screenshots,  // PNGs, in "system/screenshots"
};

// The game's screenshot folders as opened when a run starts; a folder the game lacks is invalid.
struct ScreenshotFolders {
    // Opens the "system" folder of `gameDirectory` and the "screenshots" folder in it.
    explicit ScreenshotFolders(const std::string& gameDirectory);
    Folder& at(ScreenshotPlace place) {
        return place == ScreenshotPlace::System ? system : screenshots;
    }

    Folder system;
    Folder screenshots;
};

// One screenshot of a run's list.
struct ListedScreenshot {
    ScreenshotPlace place = ScreenshotPlace::System;
    std::string name;  // as it stands on disk
};

// The bitmaps, then the PNGs, each in the order the games' own file systems list names: byte order
// of the names folded to lower case, so Shot0001 comes before Shot0002 whatever order they were
// written in. Entries that only bear such a name (a folder called shot1.bmp) are listed too.
std::vector<ListedScreenshot> listScreenshots(ScreenshotFolders& folders);

// Whether results put in a folder would be screenshots themselves, each taken again by the next
// run (a watch at once), renamed or converted anew for ever: in the modes that use the
// destination, screenshots moved into the game's "system" or "screenshots" folder, or PNGs made
// in "screenshots". (Beside the screenshots, a PNG's own result is left out of the list instead.)
constexpr bool resultsWouldBeScreenshots(ConversionMode mode, OutputFormat format, bool intoSystem,
                                         bool intoScreenshots) {
    return mode == ConversionMode::Move ? intoSystem || intoScreenshots
                                        : format == OutputFormat::Png && intoScreenshots;
}

// Whether `name` is one of the screenshots kept at `place`, by its name alone.
bool isScreenshotName(ScreenshotPlace place, const std::string& name);

}  // namespace pelliwick
