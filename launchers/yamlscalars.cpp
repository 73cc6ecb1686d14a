/*
 * Reads a subset of YAML line by line into a flat list of scalars, each with the path of keys
 * leading to it. `open` is the stack of keys enclosing the current line, with strictly growing
 * indents: a line first closes the keys it no longer lies under, then may open a key or add a
 * scalar. `skipDeeperThan` carries over between lines to pass over lists and block scalars.
 * yamlValue searches the finished list. Lines that are not understood are dropped without an
 * error.
 */
#include "launchers/yamlscalars.h"

#include <optional>

#include "launchers/configfile.h"

namespace pelliwick {

namespace {

// A quoted scalar's content: '' stands for ' in single quotes; double quotes take the common
// escapes. Nothing when the quote is not closed or something follows it (other than a comment).
std::optional<std::string> unquoted(std::string_view text, std::string_view* rest = nullptr) {
    // `text` must not be empty and must begin with its quote; both callers have looked at that
    // character first.
    const char quote = text.front();
    std::string value;
    std::size_t i = 1;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == quote) {
            // The second quote of a pair is stepped over so that it does not close the scalar:
            // 'it''s' gives it's.
            if (quote == '\'' && i + 1 < text.size() && text[i + 1] == '\'') {
                value += '\'';
                ++i;
                continue;
            }
            break;
        }
        if (quote == '"' && c == '\\' && i + 1 < text.size()) {
            const char escaped = text[++i];
            value += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
            continue;
        }
        value += c;
    }
    if (i >= text.size()) {
        return std::nullopt;
    }
    const std::string_view after = trimmedBlanks(text.substr(i + 1));
    // A caller that passes `rest` judges the remainder itself; for a quoted key it must begin with
    // the colon.
    if (rest) {
        *rest = after;
    } else if (!after.empty() && after.front() != '#') {
        return std::nullopt;
    }
    return value;
}

// A plain scalar ends at a comment (" #").
std::string_view plainScalar(std::string_view text) {
    // A "#" without a space before it belongs to the value: "a#b # note" gives "a#b".
    const std::size_t comment = text.find(" #");
    return trimmedBlanks(comment == std::string_view::npos ? text : text.substr(0, comment));
}

// A key with no value on its own line, a parent for the deeper lines below it.
struct Open {
    std::size_t indent;
    std::string key;
};

}  // namespace

std::vector<YamlScalar> readYamlScalars(std::string_view text) {
    std::vector<YamlScalar> scalars;
    std::vector<Open> open;
    // While inside a block scalar or a list item, lines indented deeper than this are skipped.
    constexpr std::size_t kReadAll = std::string_view::npos;
    std::size_t skipDeeperThan = kReadAll;
    forEachLine(text, [&](std::string_view line) {
        const std::size_t indent = line.find_first_not_of(' ');
        if (indent == std::string_view::npos || line[indent] == '#') {
            return;  // blank lines and comments change nothing, not even inside a block scalar
        }
        // The first line that is not deeper ends the skipping and is itself read as usual.
        if (skipDeeperThan != kReadAll) {
            if (indent > skipDeeperThan) {
                return;
            }
            skipDeeperThan = kReadAll;
        }
        // With keys open at indents 0 and 2, a line at 2 closes the second as its sibling and
        // stays under the first.
        while (!open.empty() && open.back().indent >= indent) {
            open.pop_back();
        }
        std::string_view body = line.substr(indent);
        if (body.starts_with("---") || body.starts_with("...")) {
            open.clear();
            return;
        }
        // The dash must stand alone or before a space, so "-x: 1" is still a key. Each further
        // item at this indent starts the skipping again.
        if (body.front() == '-' && (body.size() == 1 || body[1] == ' ')) {
            skipDeeperThan = indent;
            return;
        }
        std::string key;
        std::string_view rest;
        if (body.front() == '"' || body.front() == '\'') {
            const auto quotedKey = unquoted(body, &rest);
            if (!quotedKey || !rest.starts_with(':')) {
                return;
            }
            key = *quotedKey;
            rest = rest.substr(1);
        } else {
            // The key ends at the first ": " (or a ":" that ends the line).
            std::size_t colon = body.find(':');
            // Colons within a key are passed over: in "a:b: c" the one at 1 is followed by b, so
            // the key is "a:b". The size test comes before the look at the next character.
            while (colon != std::string_view::npos && colon + 1 < body.size() &&
                   body[colon + 1] != ' ' && body[colon + 1] != '\t') {
                colon = body.find(':', colon + 1);
            }
            if (colon == std::string_view::npos) {
                return;
            }
            key = std::string(trimmedBlanks(body.substr(0, colon)));
            rest = body.substr(colon + 1);
        }
        rest = trimmedBlanks(rest);
        // The key gives no scalar of its own; if nothing deeper follows, it is closed again and
        // leaves no trace in the result.
        if (rest.empty() || rest.front() == '#') {
            if (open.size() < kConfigMaxDepth) {
                open.push_back({indent, std::move(key)});
            } else {
                // At the depth limit everything below the key is skipped too, so that its children
                // are not listed under the wrong parent.
                skipDeeperThan = indent;
            }
            return;
        }
        // The key of a block scalar gets no entry, as its text is not collected.
        if (rest.front() == '|' || rest.front() == '>') {
            skipDeeperThan = indent;
            return;
        }
        if (rest.front() == '{' || rest.front() == '[' || rest.front() == '&' ||
            rest.front() == '*' || rest.front() == '!') {
            return;  // flow collections, anchors, aliases and tags are not read
        }
        std::string value;
        if (rest.front() == '"' || rest.front() == '\'') {
            const auto quotedValue = unquoted(rest);
            if (!quotedValue) {
                return;
            }
            value = *quotedValue;
        } else {
            value = std::string(plainScalar(rest));
        }
        YamlScalar scalar;
        // The path is copied, so closing keys later does not alter it: "a:" followed by "  b: 1"
        // gives the keys a, b and the value 1.
        for (const Open& parent : open) {
            scalar.keys.push_back(parent.key);
        }
        scalar.keys.push_back(std::move(key));
        scalar.value = std::move(value);
        scalars.push_back(std::move(scalar));
    });
    return scalars;
}

std::string yamlValue(const std::vector<YamlScalar>& scalars,
                      const std::vector<std::string_view>& keys) {
    for (const YamlScalar& scalar : scalars) {
        // "*" stands for exactly one level: the pattern a, * matches a, b but not a, b, c. The
        // first match in text order wins.
        if (scalar.keys.size() != keys.size()) {
            continue;
        }
        bool match = true;
        for (std::size_t i = 0; i < keys.size() && match; ++i) {
            match = keys[i] == "*" || keys[i] == scalar.keys[i];
        }
        if (match) {
            return scalar.value;
        }
    }
    // No match looks the same as a scalar whose value is empty.
    return {};
}

}  // namespace pelliwick
