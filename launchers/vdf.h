// Valve's KeyValues text, as Steam writes libraryfolders.vdf and appmanifest_<id>.acf.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelliwick {

// A key with a value, or with a block of keys.
struct VdfNode {
    std::string key;
    std::string value;
    std::vector<VdfNode> children;
    bool isBlock = false;

    // The first child named `key`, ignoring ASCII case as Steam does, or nullptr.
    const VdfNode* child(std::string_view key) const;
    // The value of child `key` when it has one, else empty.
    std::string childValue(std::string_view key) const;
};

// The text's top-level keys as the children of an unnamed block. Keys and values are quoted (with
// \\, \", \n and \t escapes) or bare; "//" starts a comment; a "[$CONDITION]" after a value is
// passed over. Nothing when malformed: unbalanced braces, an unclosed string, a key without a
// value, nesting deeper than kConfigMaxDepth. Never fails.
std::optional<VdfNode> parseVdf(std::string_view text);

}  // namespace pelliwick
