/*
 * Reads nested key and value text in two layers. Tokens cuts the text into words and braces,
 * dropping blanks, comments and bracketed conditions; readBlock pairs those into a tree of VdfNode
 * and calls itself at each opening brace. Every level draws from the same Tokens, so an inner
 * block returns with its closing brace consumed and the outer one goes on with the next key. A
 * failure at any level discards the whole tree.
 */
#include "launchers/vdf.h"

#include "base/asciicase.h"
#include "launchers/configfile.h"

namespace pelliwick {

namespace {

// Bad is an unclosed quoted string. It is kept apart from End, which readBlock accepts as a proper
// finish at the top level.
enum class TokenKind { Text, Open, Close, End, Bad };

struct Token {
    TokenKind kind;
    std::string text;
};

class Tokens {
public:
    explicit Tokens(std::string_view text) : m_text(text) {}

    Token next() {
        skipBlanksAndComments();
        if (m_at >= m_text.size()) {
            return {TokenKind::End, {}};
        }
        const char c = m_text[m_at];
        if (c == '{' || c == '}') {
            ++m_at;
            return {c == '{' ? TokenKind::Open : TokenKind::Close, {}};
        }
        if (c == '"') {
            return quoted();
        }
        const std::size_t start = m_at;
        // Stops at braces and quotes too, so "a{" gives a word and then Open. At least one
        // character is taken, since blanks, braces and quotes were ruled out above; next()
        // therefore always advances.
        while (m_at < m_text.size() && !isSpace(m_text[m_at]) && m_text[m_at] != '{' &&
               m_text[m_at] != '}' && m_text[m_at] != '"') {
            ++m_at;
        }
        return {TokenKind::Text, std::string(m_text.substr(start, m_at - start))};
    }

private:
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    void skipBlanksAndComments() {
        for (;;) {
            while (m_at < m_text.size() && isSpace(m_text[m_at])) {
                ++m_at;
            }
            // Tested only between tokens, so "//" within a quoted string or a bare word such as
            // a//b belongs to it. npos is handled apart because npos + 1 would wrap to 0 and start
            // the text over.
            if (m_text.substr(m_at).starts_with("//")) {
                const std::size_t end = m_text.find('\n', m_at);
                m_at = end == std::string_view::npos ? m_text.size() : end + 1;
            } else if (m_at < m_text.size() && m_text[m_at] == '[') {
                // A platform condition such as [$WIN32]: passed over.
                const std::size_t end = m_text.find(']', m_at);
                m_at = end == std::string_view::npos ? m_text.size() : end + 1;
            } else {
                return;
            }
        }
    }

    Token quoted() {
        std::string value;
        for (++m_at; m_at < m_text.size(); ++m_at) {
            const char c = m_text[m_at];
            if (c == '"') {
                ++m_at;
                return {TokenKind::Text, std::move(value)};
            }
            // The character after the backslash is taken here without the quote test, so \" does
            // not end the string. One with no special meaning stands for itself.
            if (c == '\\' && m_at + 1 < m_text.size()) {
                const char escaped = m_text[++m_at];
                value += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
            } else {
                value += c;
            }
        }
        return {TokenKind::Bad, {}};
    }

    std::string_view m_text;
    std::size_t m_at = 0;
};

// Reads keys into `block` up to its closing brace (or the end of the text for the top level).
bool readBlock(Tokens& tokens, VdfNode& block, std::size_t depth, bool topLevel) {
    for (;;) {
        Token key = tokens.next();
        if (key.kind == TokenKind::End) {
            // The end of the text is right only at the top level and a closing brace only below
            // it; this pair of returns catches both an unclosed block and a stray brace.
            return topLevel;
        }
        if (key.kind == TokenKind::Close) {
            return !topLevel;
        }
        if (key.kind != TokenKind::Text) {
            return false;
        }
        Token value = tokens.next();
        VdfNode node;
        node.key = std::move(key.text);
        if (value.kind == TokenKind::Text) {
            node.value = std::move(value.text);
        } else if (value.kind == TokenKind::Open) {
            if (depth + 1 >= kConfigMaxDepth) {
                return false;
            }
            node.isBlock = true;
            if (!readBlock(tokens, node, depth + 1, false)) {
                return false;
            }
        } else {
            return false;
        }
        block.children.push_back(std::move(node));
    }
}

}  // namespace

const VdfNode* VdfNode::child(std::string_view name) const {
    for (const VdfNode& node : children) {
        if (equalIgnoringCase(node.key, name)) {
            return &node;
        }
    }
    return nullptr;
}

std::string VdfNode::childValue(std::string_view name) const {
    const VdfNode* node = child(name);
    // A block gives the same empty result as a missing child; child() tells them apart.
    return node && !node->isBlock ? node->value : std::string();
}

std::optional<VdfNode> parseVdf(std::string_view text) {
    Tokens tokens(text);
    VdfNode root;
    root.isBlock = true;
    if (!readBlock(tokens, root, 0, true)) {
        return std::nullopt;
    }
    return root;
}

}  // namespace pelliwick
