/*
 * Builds the bytes of a Windows version information block and packs dotted version numbers into
 * the two 32-bit halves it stores. buildVersionBlock first arranges the layout as a tree of
 * OutNode, then writeNode writes that tree depth first into one buffer. Lengths are stored in 16
 * bits, so sizes are checked before they are narrowed, and too much data raises an Exception.
 */
#include "tools/versionblockwriter.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/exceptions.h"
#include "base/utf.h"

namespace pelliwick {

namespace {

struct OutNode {
    std::u16string key;
    std::vector<std::uint8_t> value;
    // Counted in 16-bit units for text and in bytes for binary values, so it can't be taken from
    // value.size() alone. The text "hi" with its NUL has 6 bytes in value but a valueLength of 3.
    std::uint16_t valueLength = 0;
    bool text = false;
    std::vector<OutNode> children;
};

// Low byte first: 0x04E4 is written as E4 04.
void put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// Aligns to the start of the buffer, which works because the root node begins at offset 0.
void padTo4(std::vector<std::uint8_t>& out) {
    while (out.size() % 4 != 0) {
        out.push_back(0);
    }
}

// Pads before noting the start, so the padding counts towards the parent's length and not this
// node's. No padding follows the last node.
void writeNode(std::vector<std::uint8_t>& out, const OutNode& node) {
    padTo4(out);
    const std::size_t start = out.size();
    put16(out, 0);  // the length, filled in below
    put16(out, node.valueLength);
    put16(out, node.text ? 1 : 0);
    for (char16_t unit : node.key) {
        put16(out, unit);
    }
    put16(out, 0);
    if (!node.value.empty()) {
        padTo4(out);
        out.insert(out.end(), node.value.begin(), node.value.end());
    }
    for (const OutNode& child : node.children) {
        writeNode(out, child);
    }
    // Known only now, as the length covers the header, key, value and all children.
    const std::size_t length = out.size() - start;
    if (length > kMaxVersionBlockSize) {
        throw Exception("Version information too large");
    }
    out[start] = static_cast<std::uint8_t>(length & 0xFF);
    out[start + 1] = static_cast<std::uint8_t>(length >> 8);
}

OutNode textNode(std::string_view key, std::string_view value) {
    OutNode node{utf8ToUtf16(key), {}, 0, true, {}};
    const std::u16string units = utf8ToUtf16(value);
    // The extra one is the closing NUL, and the limit is halved because a unit takes two bytes.
    // This also comes before valueLength is narrowed to 16 bits.
    if (units.size() + 1 > kMaxVersionBlockSize / 2) {
        throw Exception("Version information too large");
    }
    for (char16_t unit : units) {
        put16(node.value, unit);
    }
    put16(node.value, 0);
    node.valueLength = static_cast<std::uint16_t>(units.size() + 1);
    return node;
}

}  // namespace

std::pair<std::uint32_t, std::uint32_t> packVersionNumber(std::string_view text) {
    std::array<std::uint32_t, 4> parts{};
    std::size_t pos = 0;
    for (std::size_t i = 0; i < parts.size() && pos <= text.size(); ++i) {
        // Without another dot this is the end of the text, which puts pos one past the end and
        // stops the loop. After a final dot, as in "1.", pos equals the size, so the empty part is
        // still seen and refused.
        const std::size_t dot = std::min(text.find('.', pos), text.size());
        const std::string_view part = text.substr(pos, dot - pos);
        // Five digits at most keep the sum below within 32 bits, before the check against 0xFFFF.
        if (part.empty() || part.size() > 5 ||
            !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            throw Exception(formatMessage("Invalid version number: %s", std::string(text)));
        }
        std::uint32_t number = 0;
        for (char c : part) {
            number = number * 10 + static_cast<std::uint32_t>(c - '0');
        }
        if (number > 0xFFFF) {
            throw Exception(formatMessage("Invalid version number: %s", std::string(text)));
        }
        parts[i] = number;
        pos = dot + 1;
    }
    // Text is left after four parts, as in "1.2.3.4.5" or "1.2.3.4.".
    if (pos <= text.size()) {
        throw Exception(formatMessage("Invalid version number: %s", std::string(text)));
    }
    return {(parts[0] << 16) | parts[1], (parts[2] << 16) | parts[3]};
}

std::vector<std::uint8_t> buildVersionBlock(const VersionBlockLayout& layout) {
    OutNode root{utf8ToUtf16("VS_VERSION_INFO"), {}, 0, false, {}};
    if (layout.fixedInfo) {
        const FixedFileInfo& f = *layout.fixedInfo;
        // The order is the layout of the structure, and these 13 words of 4 bytes have to add up
        // to kFixedFileInfoSize.
        for (std::uint32_t word :
             {kFixedFileInfoSignature, f.strucVersion, f.fileVersionMS, f.fileVersionLS,
              f.productVersionMS, f.productVersionLS, f.fileFlagsMask, f.fileFlags, f.fileOS,
              f.fileType, f.fileSubtype, f.fileDateMS, f.fileDateLS}) {
            put32(root.value, word);
        }
        root.valueLength = static_cast<std::uint16_t>(kFixedFileInfoSize);
    }
    if (!layout.stringTables.empty()) {
        OutNode stringInfo{utf8ToUtf16("StringFileInfo"), {}, 0, true, {}};
        for (const VersionStringTable& table : layout.stringTables) {
            OutNode tableNode{utf8ToUtf16(table.name), {}, 0, true, {}};
            for (const auto& [key, text] : table.strings) {
                tableNode.children.push_back(textNode(key, text));
            }
            stringInfo.children.push_back(std::move(tableNode));
        }
        root.children.push_back(std::move(stringInfo));
    }
    if (!layout.translations.empty()) {
        OutNode var{utf8ToUtf16("Translation"), {}, 0, false, {}};
        // Each translation takes four bytes. Checking here keeps the byte count below from being
        // cut off at 16 bits.
        if (layout.translations.size() > kMaxVersionBlockSize / 4) {
            throw Exception("Version information too large");
        }
        for (const VersionTranslation& translation : layout.translations) {
            put16(var.value, translation.language);
            put16(var.value, translation.codePage);
        }
        // Bytes, as this is a binary value: one translation gives 4.
        var.valueLength = static_cast<std::uint16_t>(var.value.size());
        OutNode varInfo{utf8ToUtf16("VarFileInfo"), {}, 0, true, {}};
        varInfo.children.push_back(std::move(var));
        root.children.push_back(std::move(varInfo));
    }
    std::vector<std::uint8_t> out;
    writeNode(out, root);
    return out;
}

}  // namespace pelliwick
