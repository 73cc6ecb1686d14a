/*
 * Cuts and joins path text without allocating until the result is built. folderEnd and
 * extensionStart scan from the end for the two cut points that the folder, name, extension and
 * base name functions share. The trailing-delimiter functions and parentFolder look at
 * pathDelimiter alone, so a Windows ":" ends a folder part but does not count as a trailing
 * delimiter.
 */
#include "base/pathterms.h"

namespace pelliwick {

namespace {

bool isFolderEnd(char c, PathStyle style) {
    return style == PathStyle::Windows ? (c == '\\' || c == ':') : c == '/';
}

// Index just past the folder part.
std::size_t folderEnd(std::string_view path, PathStyle style) {
    // i stays one past the character examined, so the unsigned index stops at 0 instead of
    // wrapping.
    for (std::size_t i = path.size(); i > 0; --i) {
        if (isFolderEnd(path[i - 1], style)) {
            return i;
        }
    }
    return 0;
}

// Index of the extension's "." or npos.
std::size_t extensionStart(std::string_view path, PathStyle style) {
    for (std::size_t i = path.size(); i > 0; --i) {
        const char c = path[i - 1];
        if (c == '.') {
            return i - 1;
        }
        // Any "." further left belongs to a folder, as in "a.b/c".
        if (isFolderEnd(c, style)) {
            break;
        }
    }
    return std::string_view::npos;
}

}  // namespace

char pathDelimiter(PathStyle style) {
    return style == PathStyle::Windows ? '\\' : '/';
}

std::string folderPart(std::string_view path, PathStyle style) {
    return std::string(path.substr(0, folderEnd(path, style)));
}

std::string namePart(std::string_view path, PathStyle style) {
    return std::string(path.substr(folderEnd(path, style)));
}

std::string extension(std::string_view path, PathStyle style) {
    const std::size_t dot = extensionStart(path, style);
    return dot == std::string_view::npos ? std::string() : std::string(path.substr(dot));
}

std::string baseName(std::string_view path, PathStyle style) {
    const std::string name = namePart(path, style);
    // "shot.tar.gz" loses only ".gz"; a name like ".profile" is all extension and leaves an empty
    // text.
    return name.substr(0, name.size() - extension(name, style).size());
}

std::string changeExtension(std::string_view path, std::string_view newExtension, PathStyle style) {
    const std::size_t dot = extensionStart(path, style);
    std::string result(path.substr(0, dot == std::string_view::npos ? path.size() : dot));
    result += newExtension;
    return result;
}

std::string includeTrailingDelimiter(std::string_view path, PathStyle style) {
    std::string result(path);
    if (result.empty() || result.back() != pathDelimiter(style)) {
        result += pathDelimiter(style);
    }
    return result;
}

std::string excludeTrailingDelimiter(std::string_view path, PathStyle style) {
    if (!path.empty() && path.back() == pathDelimiter(style)) {
        path.remove_suffix(1);
    }
    return std::string(path);
}

std::string parentFolder(std::string_view path, PathStyle style) {
    // Without this trim, "/a/b/" would give "/a/b" rather than "/a". A path whose only remaining
    // delimiter is its first character, such as "/a", gives an empty text.
    const std::string trimmed = excludeTrailingDelimiter(path, style);
    const std::size_t last = trimmed.rfind(pathDelimiter(style));
    return last == std::string::npos ? std::string() : trimmed.substr(0, last);
}

}  // namespace pelliwick
