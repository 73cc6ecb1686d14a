// What every part of pelliwick-convert says alike: the name that starts each of its messages, and
// the exit statuses it ends with.
#pragma once

namespace pelliwick::cli {

inline constexpr const char* kProgram = "pelliwick-convert";

inline constexpr int kSucceeded = 0;
// A screenshot failed or was kept, --file failed, or the destination cannot be written.
inline constexpr int kFailed = 1;
// The command line was not understood, or the choices cannot run; nothing was touched.
inline constexpr int kUsage = 2;
// Another run holds the game's screenshots; nothing was touched.
inline constexpr int kBusy = 3;
// Stopped by a signal: 128 and its number.
inline constexpr int kSignalled = 128;

}  // namespace pelliwick::cli
