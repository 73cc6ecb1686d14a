// JSON (RFC 8259), as Heroic keeps its list of installed games and each game's settings.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelliwick {

struct JsonValue {
    enum class Kind { Null, Boolean, Number, String, Array, Object };
    Kind kind = Kind::Null;
    std::string text;  // a string's value (UTF-8), a number's or a boolean's spelling
    std::string key;   // the name of an object's member, in the order the object holds it
    std::vector<JsonValue> items;
    std::vector<JsonValue> members;

    // The member named `name` of an object (the last one when repeated), or nullptr.
    const JsonValue* member(std::string_view name) const;
    // The value of member `name` when it is a string, else empty.
    std::string stringMember(std::string_view name) const;
};

// The value the whole text holds, blanks around it aside. Nothing when malformed or nested deeper
// than kConfigMaxDepth. \u escapes become UTF-8 (a lone surrogate U+FFFD). Never fails.
std::optional<JsonValue> parseJson(std::string_view text);

}  // namespace pelliwick
