/*
 * Turns a naming template into folder names and a file stem in two stages. parse splits the text
 * at slashes, has parsePart break each section into literal text and fields, and refuses a
 * template whose counted size is already too large. expand later fills the stored pieces from one
 * screenshot's facts and the clock, then tests the finished names again, since fields bring in
 * text that parse never saw. Both measure with maxBytes and pathBytes, and both treat the last
 * part as the stem, whose limit is tighter.
 */
#include "convert/nametemplate.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "picture/capturetime.h"

namespace pelliwick {

// The header writes both limits as plain numbers; a platform whose own limits differ stops the
// build here instead of letting names be measured wrongly.
static_assert(kMaxNameBytes == NAME_MAX && kMaxPathBytes == PATH_MAX);

namespace {

// Every screenshot's name starts with these bytes (shot*.bmp, shot*.png), so no {name} is shorter.
constexpr std::size_t kShortestScreenshotName = 4;

// A name is shown in a message up to this many bytes: a refused one may be thousands long.
constexpr std::size_t kShownBytes = 40;

std::string quoted(std::string_view text) {
    if (text.size() <= kShownBytes) {
        return "\"" + std::string(text) + "\"";
    }
    // text[cut] is the first byte left out. If it is a continuation byte, cutting there would
    // split a character, so the cut moves back to that character's first byte: with a two-byte é
    // at bytes 39 and 40, cut goes from 40 to 39 and the é is dropped whole.
    std::size_t cut = kShownBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;  // not inside a UTF-8 character
    }
    return "\"" + std::string(text.substr(0, cut)) + "…\"";
}

// The bytes from `at` to the end of the UTF-8 character that starts there, so that a refused
// "%é" is shown whole.
std::string_view characterAt(std::string_view text, std::size_t at) {
    std::size_t end = at + 1;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        ++end;
    }
    return text.substr(at, end - at);
}

std::size_t longestGameName() {
    std::size_t longest = 0;
    for (int i = 0; i < kGameTypeCount; ++i) {
        longest = std::max(longest, gameTypeName(gameTypeAt(i)).size());
    }
    return longest;
}

// A stem may take 255 - 26 = 229 bytes and a folder the full 255, since the extension and number
// are added to the stem alone.
std::size_t maxBytes(bool stem) {
    return stem ? kMaxStemBytes : kMaxNameBytes;
}

std::string kindOf(bool stem) {
    return stem ? "file name" : "folder name";
}

std::string tooLong(bool stem) {
    return stem ? "more than the " + std::to_string(kMaxStemBytes) +
                      " a file's name may hold before its extension and number"
                : "more than the " + std::to_string(kMaxNameBytes) + " a name may hold";
}

// The bytes of the relative path the system is handed for names of these sizes: the stem with
// its extension and number, and the closing NUL.
std::size_t pathBytes(const std::vector<std::size_t>& nameBytes) {
    // Sizes 4, 2 and 17 give 27 + 5 + 3 + 18 - 1 = 52: 23 bytes of names, two slashes, 26 of stem
    // room and one NUL.
    std::size_t total = kStemRoomBytes + 1;
    for (std::size_t bytes : nameBytes) {
        total += bytes + 1;  // its "/", or the NUL
    }
    return total - 1;
}

std::string pathTooLong(std::size_t bytes, std::string_view atLeast) {
    return "The name template makes a path of " + std::string(atLeast) + std::to_string(bytes) +
           " bytes with the file's extension and number, more than the " +
           std::to_string(kMaxPathBytes) + " a path may hold";
}

}  // namespace

std::optional<std::string> NameTemplate::parsePart(std::string_view written, Part& part) {
    // Extends the last piece when that is already text, so neighbouring literals become one:
    // 100%%x yields the single piece 100%x rather than three.
    auto literal = [&part](std::string_view text) {
        if (part.empty() || !std::holds_alternative<std::string>(part.back())) {
            part.emplace_back(std::string());
        }
        std::get<std::string>(part.back()) += text;
    };
    std::size_t at = 0;
    while (at < written.size()) {
        const char c = written[at];
        if (c == '%') {
            if (at + 1 == written.size()) {
                return "The name template has a lone \"%\" (a percent sign is written %%)";
            }
            const char letter = written[at + 1];
            // The index in this string becomes the Field value: M is at 4, as Field::Minute is.
            // This string, the order of Field and the values array in expand must change together.
            const std::string_view letters = "YmdHMS";
            if (letter == '%') {
                literal("%");
            } else if (const std::size_t i = letters.find(letter); i != std::string_view::npos) {
                part.emplace_back(static_cast<Field>(i));  // in the order of Field
            } else {
                return "The name template holds \"%" + std::string(characterAt(written, at + 1)) +
                       "\", which is not one of %Y %m %d %H %M %S %%";
            }
            at += 2;
        } else if (c == '{') {
            // Everything up to the first closing brace is the field, percent signs included, so
            // {a%Y} is refused as one unknown field.
            const std::size_t close = written.find('}', at);
            if (close == std::string_view::npos) {
                return "The name template holds a \"{\" with no \"}\" after it in the same name";
            }
            const std::string_view field = written.substr(at, close + 1 - at);
            if (field == "{game}") {
                part.emplace_back(Field::Game);
            } else if (field == "{name}") {
                part.emplace_back(Field::Name);
            } else {
                return "The name template holds " + quoted(field) +
                       ", which is not one of {game} {name}";
            }
            at = close + 1;
        } else {
            // The current character opens no field, so the run is at least one byte long and the
            // loop always advances.
            const std::size_t next = written.find_first_of("%{", at);
            const std::size_t end = next == std::string_view::npos ? written.size() : next;
            literal(written.substr(at, end - at));
            at = end;
        }
    }
    // Comparing the section as written is enough here, as no field is spelled this way; a dot name
    // that comes out of a field is caught by expand.
    if (written == ".") {
        return "The name template holds \".\" as a name, which names no folder or file of its own";
    }
    if (written == "..") {
        return "The name template holds \"..\", which would lead out of the destination folder";
    }
    return std::nullopt;
}

std::variant<NameTemplate, std::string> NameTemplate::parse(std::string_view text) {
    if (text.empty()) {
        return std::string("The name template is empty");
    }
    if (text.find('\0') != std::string_view::npos) {
        return std::string("The name template holds a NUL character");
    }
    if (text.front() == '/') {
        return std::string(
            "The name template starts with \"/\", but it names a place under the destination "
            "folder");
    }
    NameTemplate result;
    result.m_text = std::string(text);
    std::vector<std::size_t> leastBytes;
    std::size_t start = 0;
    for (;;) {
        // With a slash at the very end, start equals text.size() on the last pass: find gives npos
        // and the section is empty, so the check below refuses it as a missing file name.
        const std::size_t slash = text.find('/', start);
        const bool stem = slash == std::string_view::npos;
        const std::string_view written =
            text.substr(start, stem ? std::string_view::npos : slash - start);
        if (written.empty()) {
            return std::string(stem ? "The name template ends with \"/\": the file's name is "
                                      "missing after it"
                                    : "The name template holds \"//\": a folder's name is "
                                      "missing between them");
        }
        Part part;
        if (std::optional<std::string> refusal = parsePart(written, part)) {
            return *std::move(refusal);
        }
        // Counts the bytes this section needs before any screenshot is known: %Y-%m gives 4 + 1 +
        // 2 = 7.
        std::size_t least = 0;
        for (const Piece& piece : part) {
            if (const std::string* literal = std::get_if<std::string>(&piece)) {
                least += literal->size();
            } else {
                switch (std::get<Field>(piece)) {
                    case Field::Year:
                        least += 4;
                        break;
                    case Field::Game:
                        // The longest: the game may be chosen anew while the template stays.
                        least += longestGameName();
                        break;
                    case Field::Name:
                        least += kShortestScreenshotName;
                        break;
                    case Field::Month:
                    case Field::Day:
                    case Field::Hour:
                    case Field::Minute:
                    case Field::Second:
                        least += 2;
                        break;
                }
            }
        }
        if (least > maxBytes(stem)) {
            return "The name template makes a " + kindOf(stem) + " of at least " +
                   std::to_string(least) + " bytes from " + quoted(written) + ", " + tooLong(stem);
        }
        leastBytes.push_back(least);
        result.m_parts.push_back(std::move(part));
        if (stem) {
            break;
        }
        start = slash + 1;
    }
    // Sections that each fit can still add up past the limit: twenty folders of 250 bytes already
    // take 5020 with their slashes.
    if (const std::size_t bytes = pathBytes(leastBytes); bytes > kMaxPathBytes) {
        return pathTooLong(bytes, "at least ");
    }
    return result;
}

std::variant<std::vector<std::string>, std::string> NameTemplate::expand(const TemplateFacts& facts,
                                                                         const Clock& clock) const {
    // Read only when a field asks for it: a template without one names any screenshot.
    std::optional<std::optional<CalendarTime>> local;
    // The outer optional tells whether the time was worked out yet, the inner one whether it could
    // be. Working it out once gives all time fields of this call the same UTC offset, and a failed
    // conversion is not tried again.
    auto localTime = [&]() -> const std::optional<CalendarTime>& {
        if (!local) {
            local = localCalendarTime(
                CaptureTime{facts.lastWrite, std::chrono::seconds{clock.utcOffsetSecondsNow()}});
        }
        return *local;
    };
    std::vector<std::string> names;
    std::vector<std::size_t> nameBytes;
    for (std::size_t i = 0; i < m_parts.size(); ++i) {
        const bool stem = i + 1 == m_parts.size();
        std::string name;
        for (const Piece& piece : m_parts[i]) {
            if (const std::string* literal = std::get_if<std::string>(&piece)) {
                name += *literal;
                continue;
            }
            const Field field = std::get<Field>(piece);
            if (field == Field::Game) {
                const std::string_view game = gameTypeName(facts.game);
                if (game.empty()) {
                    return std::string("The name template's {game} names no game: none is chosen");
                }
                name += game;
            } else if (field == Field::Name) {
                // The screenshot's name goes in as it is; a slash or NUL in it is caught once the
                // whole part is built.
                name += facts.name;
            } else {
                const std::optional<CalendarTime>& when = localTime();
                if (!when) {
                    return std::string(
                        "The screenshot's last-write time is outside the years 1 to 9999 that the "
                        "name template writes");
                }
                // Indexed by Field, so the order must be that of the enum. Game and Name, which
                // follow Second there, were handled above, so the index stays within 0 to 5.
                const int values[] = {when->year, when->month,  when->day,
                                      when->hour, when->minute, when->second};
                // Twelve bytes hold any 32-bit int with its sign and the closing NUL. June comes
                // out as 06 and the year 987 as 0987.
                char digits[12];
                std::snprintf(digits, sizeof digits, field == Field::Year ? "%04d" : "%02d",
                              values[static_cast<int>(field)]);
                name += digits;
            }
        }
        const std::string made = "The name template makes ";
        const std::string fromThis = " from this screenshot";
        // The checks from here on look at the finished part, since pieces that are harmless alone
        // can combine into a bad name: a literal dot followed by a {name} of "." makes "..".
        if (name.empty()) {
            return made + "an empty " + kindOf(stem) + fromThis;
        }
        if (name == "." || name == "..") {
            return made + "\"" + name + "\" a " + kindOf(stem) + fromThis +
                   (name == "." ? ", which names no folder or file of its own"
                                : ", which would lead out of the destination folder");
        }
        if (name.find('\0') != std::string::npos) {
            return made + "a " + kindOf(stem) + " holding a NUL character" + fromThis;
        }
        if (name.find('/') != std::string::npos) {
            return made + quoted(name) + " a " + kindOf(stem) + fromThis +
                   ", but a name cannot hold \"/\"";
        }
        // parse counted {name} at only 4 bytes, so a template can pass there and fail here: {name}
        // alone with a 230-byte name is over the stem's 229.
        if (name.size() > maxBytes(stem)) {
            return made + "a " + kindOf(stem) + " of " + std::to_string(name.size()) + " bytes" +
                   fromThis + ", " + tooLong(stem);
        }
        nameBytes.push_back(name.size());
        names.push_back(std::move(name));
    }
    if (const std::size_t bytes = pathBytes(nameBytes); bytes > kMaxPathBytes) {
        return pathTooLong(bytes, "");
    }
    return names;
}

// Runs a full parse and keeps only its verdict, so a front end refuses exactly the texts that
// parse would.
std::optional<std::string> nameTemplateRefusal(std::string_view text) {
    std::variant<NameTemplate, std::string> parsed = NameTemplate::parse(text);
    if (std::string* refusal = std::get_if<std::string>(&parsed)) {
        return std::move(*refusal);
    }
    return std::nullopt;
}

}  // namespace pelliwick
