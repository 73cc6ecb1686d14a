// Path terms: pure text operations on paths. The Windows style follows Windows' rules to the
// letter ("\" delimiter, ":" ends a drive); the POSIX style is the host's ("/" only).
// A doubled delimiter is only a matter for the file system; these functions never touch it.
#pragma once

#include <string>
#include <string_view>

namespace pelliwick {

enum class PathStyle { Windows, Posix };
inline constexpr PathStyle kHostStyle = PathStyle::Posix;

char pathDelimiter(PathStyle style = kHostStyle);

// Everything up to and including the last delimiter (or, Windows style, ":"); empty when none.
std::string folderPart(std::string_view path, PathStyle style = kHostStyle);
// Everything after the folder part.
std::string namePart(std::string_view path, PathStyle style = kHostStyle);
// From the last "." to the end when that "." comes after the last delimiter (and ":"); else empty.
std::string extension(std::string_view path, PathStyle style = kHostStyle);
// The name part without its extension.
std::string baseName(std::string_view path, PathStyle style = kHostStyle);
// The path without its extension, followed by newExtension (which brings its own ".").
std::string changeExtension(std::string_view path, std::string_view newExtension,
                            PathStyle style = kHostStyle);
// Appends a delimiter unless the text ends with one; an empty text becomes a lone delimiter.
std::string includeTrailingDelimiter(std::string_view path, PathStyle style = kHostStyle);
// Drops one final delimiter, if there is one.
std::string excludeTrailingDelimiter(std::string_view path, PathStyle style = kHostStyle);
// The path without one trailing delimiter, cut just before its last delimiter:
// "D:\Games\UT2003\System\" gives "D:\Games\UT2003".
std::string parentFolder(std::string_view path, PathStyle style = kHostStyle);

}  // namespace pelliwick
