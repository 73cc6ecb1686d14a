// The user's choices as the window's radio groups hold them. Each value is the index of the
// selected item, -1 (None) when no item is selected; the settings file stores that index.
#pragma once

namespace pelliwick {

enum class ConversionMode {
    None = -1,          // no item selected: converts into the destination, as ToDestination
    Here = 0,           // "Convert to jpg and leave in system folder"
    ToDestination = 1,  // "Convert to jpg and move to Destination Directory"
    Move = 2,           // "Leave as bmp and move to Destination Directory"
};
inline constexpr int kConversionModeCount = 3;

enum class GameType {
    None = -1,
    Ut2003 = 0,  // "Unreal Tournament 2003"
    Ut = 1,      // "Unreal Tournament"
};
inline constexpr int kGameTypeCount = 2;

// Appended to the game directory text as it stands to form the default destination folder.
inline constexpr const char* kScreenShotsFolder = "ScreenShots/";

// The choice at a radio index; an index past the last item or below -1 is clamped to the group,
// as selecting it would.
ConversionMode conversionModeAt(int index);
GameType gameTypeAt(int index);

constexpr int indexOf(ConversionMode mode) {
    return static_cast<int>(mode);
}
constexpr int indexOf(GameType type) {
    return static_cast<int>(type);
}

}  // namespace pelliwick
