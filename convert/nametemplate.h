// NameTemplate: where each result goes under the destination folder and what it is called, written
// by the user as text such as "{game}/%Y/%m/%Y-%m-%d_%H%M%S", which names the result of a
// Unreal Tournament 2003 screenshot last written on 7 June 2005 at 08:09:10 (local time)
// "Unreal Tournament 2003/2005/06/2005-06-07_080910".
//
// The text: "/" separates folders; %Y %m %d %H %M %S are the screenshot's last-write time in local
// time, to the second (a 4-digit year, the others 2 digits, zero-padded); {game} is the game's name
// as the window shows it (gameTypeName); {name} is the screenshot's own name without its extension;
// %% is a percent sign. Everything else is itself, a "}" outside a field included. Unlike the
// timestamp names (naming.h), which go in two-second steps as the games' own file dates do, %S
// keeps an odd second: a template is new, so no old name has to be matched.
//
// What a template makes is the folders under the destination folder, outermost first, and the
// stem of the result: the caller adds the format's extension and, when the name is taken, the
// "_1", "_2"... numbering, as for every other result (naming.h, os/folder.h claimFreeName). The
// folders are the caller's to reuse or make; only the file's name is ever numbered, which is why
// the stem alone keeps room for it.
//
// Guarantee: a template that parses can never lead out of the destination folder, and no expansion
// of it can either: every part of what it makes is one name of a folder or file (never empty, "."
// or "..", nor holding "/" or a NUL), within NAME_MAX bytes (the stem within kMaxStemBytes, so its
// extension and any number still fit), the whole path with them within PATH_MAX. Nothing here
// touches a file.
//
// Errors: a text that is not a template, or that would make such a name for every screenshot, is
// refused by parse with a sentence for the user that says what in it is wrong, before anything is
// touched. A template that is fine in itself can still make a bad name from one screenshot (a
// {name} that is long, a time outside the years 1 to 9999, {game} with no game chosen): expand
// says why in the same way, and that screenshot alone fails. Neither throws, except
// std::bad_alloc.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "choices/choices.h"
#include "os/clock.h"

namespace pelliwick {

// The most bytes of a folder's or file's name (NAME_MAX), and of a path handed to the system with
// its closing NUL (PATH_MAX).
inline constexpr std::size_t kMaxNameBytes = 255;
inline constexpr std::size_t kMaxPathBytes = 4096;
// Room kept after the stem, within kMaxNameBytes: the longest extension of an output format
// (".webp", ".avif": 5 bytes) and the "_N" of a taken name with any 64-bit N (21 bytes).
inline constexpr std::size_t kStemRoomBytes = 26;
inline constexpr std::size_t kMaxStemBytes = kMaxNameBytes - kStemRoomBytes;

// What a template reads of one screenshot.
struct TemplateFacts {
    GameType game = GameType::NoneSelected;
    std::string name;                      // without its extension: "Shot0001"
    std::chrono::sys_seconds lastWrite{};  // UTC: a struct stat's st_mtim.tv_sec
};

class NameTemplate {
public:
    // The template `text` writes, or why it is refused. It is refused when it is empty, starts with
    // "/", holds a NUL, an empty part ("a//b", a "/" at its end), a "." or ".." part, a "%" or a
    // "{...}" that is not one of the fields above (or a "{" never closed), or when even the
    // shortest screenshot name and any time would make a part or the whole path too long ({game}
    // counted at its longest, {name} at the 4 bytes of "Shot" that every screenshot's name starts
    // with).
    static std::variant<NameTemplate, std::string> parse(std::string_view text);

    // The folders, outermost first, then the stem, that the template makes of this screenshot; or
    // why it cannot name it: a part that comes out empty, "." or "..", holding "/" or a NUL, or too
    // long, or a path too long; {game} with no game chosen; a time field for a last-write time
    // outside the years 1 to 9999. Local time is the last-write time with the offset from UTC in
    // force now, as for the timestamp names and the time written inside a result.
    std::variant<std::vector<std::string>, std::string> expand(
        const TemplateFacts& facts, const Clock& clock = SystemClock()) const;

    // The text it was parsed from.
    const std::string& text() const { return m_text; }

private:
    enum class Field { Year, Month, Day, Hour, Minute, Second, Game, Name };
    using Piece = std::variant<std::string, Field>;  // literal text, or a field
    using Part = std::vector<Piece>;

    NameTemplate() = default;
    static std::optional<std::string> parsePart(std::string_view written, Part& part);

    std::string m_text;
    std::vector<Part> m_parts;  // the folders, then the stem
};

// Why `text` is refused as a template (parse's sentence); nothing when it is one. For a front end
// to refuse a template before a run starts.
std::optional<std::string> nameTemplateRefusal(std::string_view text);

}  // namespace pelliwick
