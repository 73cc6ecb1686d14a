// The user's choices: the game, its folder, where results go and how, and how they are named. One
// value type, copied freely: the window holds one as its model and shows it, the settings file
// keeps one, the command line makes one, and a run or a watch takes one as it stands when it
// starts. The mode and the game type are the indexes of the window's radio items, -1 (NoneSelected)
// when no item is selected; the settings file stores that index.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "choices/outputformat.h"

namespace pelliwick {

enum class ConversionMode {
    NoneSelected = -1,  // no item selected: converts into the destination, as ToDestination
    Here = 0,           // "Convert to jpg and leave in system folder"
    ToDestination = 1,  // "Convert to jpg and move to Destination Directory"
    Move = 2,           // "Leave as bmp and move to Destination Directory"
};
inline constexpr int kConversionModeCount = 3;

enum class GameType {
    NoneSelected = -1,
    Ut2003 = 0,  // "Unreal Tournament 2003"
    Ut = 1,      // "Unreal Tournament"
};
inline constexpr int kGameTypeCount = 2;

struct Choices {
    GameType gameType = GameType::Ut2003;
    std::string gameDirectory;  // the game's folder, as the user gave it
    std::string destination;    // where results go in the destination modes, as the user gave it
    ConversionMode mode = ConversionMode::Here;
    bool rename = false;       // results named after the screenshot's last-write time
    bool autoConvert = false;  // new screenshots converted as they come (the window's watch)
    OutputFormat format = kDefaultOutputFormat;
    std::optional<int> quality;  // the format's default when empty
    bool timeInPicture = false;  // the capture time written inside each result as well
    // Where each result goes under the destination and what it is called (convert/nametemplate.h);
    // empty for none: results then lie in the destination itself, named as `rename` says.
    std::string nameTemplate;
    // Converting into the destination, each screenshot is moved beside its result instead of
    // being deleted.
    bool keepOriginal = false;
    bool operator==(const Choices&) const = default;
};

// Appended to the game directory text as it stands to form the default destination folder.
inline constexpr const char* kScreenShotsFolder = "ScreenShots/";

// The game's name as the window's game item reads it: "Unreal Tournament 2003", "Unreal
// Tournament"; empty for NoneSelected.
std::string_view gameTypeName(GameType type);

// The choice at a radio index; an index past the last item or below -1 is clamped to the group,
// as selecting it would.
ConversionMode conversionModeAt(int index);
GameType gameTypeAt(int index);

// Whether the mode converts screenshots into the destination, as a mode of none selected does.
constexpr bool convertsIntoDestination(ConversionMode mode) {
    return mode == ConversionMode::ToDestination || mode == ConversionMode::NoneSelected;
}
// Whether results are named and laid out by the name template: one is set, in a mode that uses the
// destination (beside the screenshots there is none to lay them out under).
constexpr bool followsNameTemplate(const Choices& choices) {
    return !choices.nameTemplate.empty() && choices.mode != ConversionMode::Here;
}
// Whether each screenshot is kept beside its result: asked for, in the mode that converts into the
// destination (a move keeps every screenshot as it is; beside the screenshots nothing is kept).
constexpr bool keepsOriginals(const Choices& choices) {
    return choices.keepOriginal && convertsIntoDestination(choices.mode);
}
// Whether the game folder is only "/" (or nothing at all): what the window keeps after a start
// that found no game. The root's "System" folder is no game's.
constexpr bool namesNoGameFolder(std::string_view gameDirectory) {
    return gameDirectory.find_first_not_of('/') == std::string_view::npos;
}

constexpr int indexOf(ConversionMode mode) {
    return static_cast<int>(mode);
}
constexpr int indexOf(GameType type) {
    return static_cast<int>(type);
}

}  // namespace pelliwick
