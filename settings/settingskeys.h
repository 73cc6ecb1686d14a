// The names and defaults of the settings file's values, shared by the window's load and save and
// by the command line's reader.
#pragma once

#include <string_view>

namespace pelliwick::settingskeys {

inline constexpr std::string_view kGameDirectory = "UT Dir";
inline constexpr std::string_view kDestinationDirectory = "Screen Shot Dir";
inline constexpr std::string_view kConversionMode = "ConvertMode";
inline constexpr std::string_view kGameType = "GameType";
inline constexpr std::string_view kRename = "DTRename";
// Whether the window converts new screenshots as they come; a file from before it reads as off.
inline constexpr std::string_view kAutoConvert = "AutoConvert";
// The output format's word and its quality, and whether the capture time goes inside each result;
// each kept only when it is not the default, so a file from before them reads and saves as it was.
inline constexpr std::string_view kFormat = "Format";
inline constexpr std::string_view kQuality = "Quality";
inline constexpr std::string_view kTimeInPicture = "TimeInPicture";
// The name template of results and whether originals are kept beside them, each kept only while
// set, so a file from before them reads and saves as it was.
inline constexpr std::string_view kTemplate = "Template";
inline constexpr std::string_view kKeepOriginal = "KeepOriginal";
// Whether the window has said that it goes on in the tray, which it says once; a file from before
// it reads as not said.
inline constexpr std::string_view kTrayNoteShown = "TrayNoteShown";

// The game directory when none was saved, as a Windows path for the Wine prefix to map.
inline constexpr std::string_view kDefaultGameFolder = "C:\\UT2003\\";

}  // namespace pelliwick::settingskeys
