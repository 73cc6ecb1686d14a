/*
 * Turns JSON text into a tree of JsonValue by recursive descent in one forward pass. parseValue
 * looks at the character under the cursor and hands over to the object, array, string or number
 * routine; objects and arrays call back into it for their contents. A routine that succeeds leaves
 * the shared cursor just past what it read. A false return goes straight up, so the caller of
 * parseJson gets a whole tree or nothing.
 */
#include "launchers/jsontext.h"

#include "base/hexdigit.h"
#include "base/utf.h"
#include "launchers/configfile.h"

namespace pelliwick {

namespace {

// Holds only a view, so the text must outlive the parser; the values it builds own their strings.
// The cursor is not reset, so one object serves one call of document().
class Parser {
public:
    explicit Parser(std::string_view text) : m_text(text) {}

    std::optional<JsonValue> document() {
        JsonValue value;
        if (!parseValue(value, 0)) {
            return std::nullopt;
        }
        skipBlanks();
        // Anything but blanks after the value makes the whole text malformed: "{} x" gives
        // nothing.
        if (m_at != m_text.size()) {
            return std::nullopt;
        }
        return value;
    }

private:
    void skipBlanks() {
        while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\t' ||
                                        m_text[m_at] == '\n' || m_text[m_at] == '\r')) {
            ++m_at;
        }
    }

    // Moves the cursor only on a match, so callers can try alternatives in turn at the same place.
    // The cursor never passes the end of the text, which keeps substr from throwing.
    bool literal(std::string_view word) {
        if (m_text.substr(m_at).starts_with(word)) {
            m_at += word.size();
            return true;
        }
        return false;
    }

    bool parseValue(JsonValue& value, std::size_t depth) {
        skipBlanks();
        if (m_at >= m_text.size()) {
            return false;
        }
        const char c = m_text[m_at];
        if (c == '{' || c == '[') {
            // Checked before recursing, which bounds the stack. The outermost container gets depth
            // 1; with a limit of 64 the innermost one accepted is at 63. Scalars are not counted.
            if (depth + 1 >= kConfigMaxDepth) {
                return false;
            }
            return c == '{' ? parseObject(value, depth + 1) : parseArray(value, depth + 1);
        }
        if (c == '"') {
            value.kind = JsonValue::Kind::String;
            return parseString(value.text);
        }
        // What follows the word is not looked at here: in "truex" the x is left for the caller,
        // which wants a comma, a closing bracket or the end, and fails there.
        for (const std::string_view word : {"true", "false"}) {
            if (literal(word)) {
                value.kind = JsonValue::Kind::Boolean;
                value.text = std::string(word);
                return true;
            }
        }
        // The kind stays at its default Null, which relies on each caller passing a newly made
        // value.
        if (literal("null")) {
            return true;
        }
        return parseNumber(value);
    }

    // Keeps the spelling and converts nothing, so a number of any size or precision passes
    // unchanged: "-1.5e3" is stored as those six characters.
    bool parseNumber(JsonValue& value) {
        const std::size_t start = m_at;
        const auto digits = [this] {
            const std::size_t from = m_at;
            while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9') {
                ++m_at;
            }
            return m_at > from;
        };
        literal("-");
        if (!digits()) {
            return false;
        }
        if (literal(".") && !digits()) {
            return false;
        }
        if (m_at < m_text.size() && (m_text[m_at] == 'e' || m_text[m_at] == 'E')) {
            ++m_at;
            // At most one sign is taken: "1e+-5" then fails for want of a digit.
            if (!literal("+")) {
                literal("-");
            }
            if (!digits()) {
                return false;
            }
        }
        value.kind = JsonValue::Kind::Number;
        value.text = std::string(m_text.substr(start, m_at - start));
        return true;
    }

    // Entered with the cursor on the opening quote, which the loop's first step passes over. `out`
    // is set only once the closing quote is found.
    bool parseString(std::string& out) {
        Utf8Writer writer;
        for (++m_at; m_at < m_text.size(); ++m_at) {
            const char c = m_text[m_at];
            if (c == '"') {
                ++m_at;
                out = writer.finish();
                return true;
            }
            // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative
            // there and be refused as control characters.
            if (static_cast<unsigned char>(c) < 0x20) {
                return false;
            }
            if (c != '\\') {
                writer.appendByte(c);
                continue;
            }
            if (++m_at >= m_text.size()) {
                return false;
            }
            switch (m_text[m_at]) {
                case '"': writer.appendByte('"'); break;
                case '\\': writer.appendByte('\\'); break;
                case '/': writer.appendByte('/'); break;
                case 'b': writer.appendByte('\b'); break;
                case 'f': writer.appendByte('\f'); break;
                case 'n': writer.appendByte('\n'); break;
                case 'r': writer.appendByte('\r'); break;
                case 't': writer.appendByte('\t'); break;
                case 'u': {
                    std::uint16_t unit = 0;
                    for (int k = 0; k < 4; ++k) {
                        if (++m_at >= m_text.size()) {
                            return false;
                        }
                        const int digit = hexDigitValue(m_text[m_at]);
                        if (digit < 0) {
                            return false;
                        }
                        // The first digit is the highest: 00e9 runs through 0, 0, 14 and 233. Four
                        // digits reach 65535 at most, which fits the unit.
                        unit = static_cast<std::uint16_t>(unit * 16 + digit);
                    }
                    writer.appendUnit(unit);
                    break;
                }
                default:
                    return false;
            }
        }
        return false;
    }

    bool parseArray(JsonValue& value, std::size_t depth) {
        value.kind = JsonValue::Kind::Array;
        ++m_at;
        skipBlanks();
        // The empty array is accepted only here. After a comma a value is required, so "[1,]"
        // fails in parseValue on the bracket.
        if (literal("]")) {
            return true;
        }
        for (;;) {
            JsonValue item;
            if (!parseValue(item, depth)) {
                return false;
            }
            value.items.push_back(std::move(item));
            skipBlanks();
            if (literal("]")) {
                return true;
            }
            if (!literal(",")) {
                return false;
            }
        }
    }

    bool parseObject(JsonValue& value, std::size_t depth) {
        value.kind = JsonValue::Kind::Object;
        ++m_at;
        skipBlanks();
        if (literal("}")) {
            return true;
        }
        for (;;) {
            skipBlanks();
            std::string key;
            if (m_at >= m_text.size() || m_text[m_at] != '"' || !parseString(key)) {
                return false;
            }
            skipBlanks();
            if (!literal(":")) {
                return false;
            }
            JsonValue member;
            if (!parseValue(member, depth)) {
                return false;
            }
            member.key = std::move(key);
            // Repeated names are all kept, in order; the choice between them is left to the lookup
            // in member().
            value.members.push_back(std::move(member));
            skipBlanks();
            if (literal("}")) {
                return true;
            }
            if (!literal(",")) {
                return false;
            }
        }
    }

    std::string_view m_text;
    std::size_t m_at = 0;
};

}  // namespace

// Scans to the end because a later duplicate replaces an earlier one. The pointer leads into
// `members`, so it is valid only while that vector is alive and unchanged.
const JsonValue* JsonValue::member(std::string_view name) const {
    const JsonValue* found = nullptr;
    for (const JsonValue& value : members) {
        if (value.key == name) {
            found = &value;
        }
    }
    return found;
}

// A member of another kind counts as absent: for {"n":5} the result is empty, not "5".
std::string JsonValue::stringMember(std::string_view name) const {
    const JsonValue* value = member(name);
    return value && value->kind == Kind::String ? value->text : std::string();
}

std::optional<JsonValue> parseJson(std::string_view text) {
    return Parser(text).document();
}

}  // namespace pelliwick
