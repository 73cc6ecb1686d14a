/*
 * Finds the version block that an ELF or PE file carries and answers path queries on it. The
 * container's finder gives a byte range, the range is read into a vector, and the vector is cut to
 * the length its root node declares. Queries work on a plain byte span with no tie to the file:
 * the root is parsed, then one path component at a time selects a child. A caller would normally
 * ask for the size, fetch the block, query it and decode the value; no state is kept between these
 * calls.
 */
#include "executables/versioninfo.h"

#include <algorithm>

#include "base/asciicase.h"
#include "base/littleendian.h"
#include "base/utf.h"
#include "executables/bytesource.h"
#include "executables/elfimage.h"
#include "executables/peimage.h"
#include "os/fileops.h"
#include "os/filesystem.h"

namespace pelliwick {

namespace {

// RT_VERSION, the resource type of version information in a PE file.
constexpr std::uint32_t kVersionResourceType = 16;

// The block's bytes, no more than a block can be long.
std::optional<std::vector<std::uint8_t>> readBlock(const ByteSource& source, ByteRange range) {
    // A larger range is cut, not refused: of a 70000-byte section the first 65535 bytes are read,
    // which still cover the longest root that a 16-bit length can declare.
    const std::uint64_t length = std::min<std::uint64_t>(range.size, kMaxVersionBlockSize);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    if (!source.read(range.offset, bytes)) {
        return std::nullopt;
    }
    return bytes;
}

std::optional<std::vector<std::uint8_t>> versionInfoFrom(const ByteSource& source) {
    std::optional<ByteRange> range;
    if (isElfImage(source)) {
        range = findElfSection(source, kVersionSectionName);
    } else if (isPeImage(source)) {
        range = findPeResource(source, kVersionResourceType);
    }
    auto block = range ? readBlock(source, *range) : std::nullopt;
    if (!block) {
        return std::nullopt;
    }
    // A block under two bytes counts as length 0 and fails the next test, as does a root too short
    // for its three 16-bit header fields. The resize drops whatever follows the root: 1024 bytes
    // read with a root length of 756 leave 756.
    const std::uint32_t rootLength = readLe16(*block, 0).value_or(0);
    if (rootLength < 6 || rootLength > block->size()) {
        return std::nullopt;
    }
    block->resize(rootLength);
    return block;
}

std::optional<std::vector<std::uint8_t>> versionInfoOfFile(std::string_view path) {
    if (path.empty()) {
        return std::nullopt;
    }
    // Only a regular file is read: a FIFO under the name could hold us, a device never end.
    const auto file = openRegularFileForReading(resolvePath(path));
    if (!file) {
        return std::nullopt;
    }
    // The source is handed the bare descriptor, so file has to stay in scope until the read is
    // over.
    return versionInfoFrom(FileSource(file->fd.get(), file->size));
}

// --- The block's tree ------------------------------------------------------------------------

constexpr std::size_t align4(std::size_t offset) {
    return (offset + 3) & ~std::size_t{3};
}

// Offsets count from the start of the block, not of the node or its parent, so they index the
// block directly and alignment is measured from the same origin.
struct Node {
    std::size_t end = 0;  // one past the node, within its parent
    std::size_t keyStart = 0;
    std::size_t keyEnd = 0;  // the terminating zero unit
    std::size_t valueStart = 0;
    std::uint32_t valueLength = 0;
    bool text = false;
    std::size_t childrenStart = 0;
};

// The node at `start`, which must end by `limit` (at most the block's size).
std::optional<Node> parseNode(std::span<const std::uint8_t> block, std::size_t start,
                              std::size_t limit) {
    const auto enclosing = block.first(limit);
    const auto length = readLe16(enclosing, start);
    const auto valueLength = readLe16(enclosing, start + 2);
    const auto type = readLe16(enclosing, start + 4);
    if (!length || !valueLength || !type || *length < 6 || *length > limit - start) {
        return std::nullopt;
    }
    Node node;
    node.end = start + *length;
    node.valueLength = *valueLength;
    node.text = *type == 1;
    node.keyStart = start + 6;
    const auto own = block.first(node.end);
    std::size_t at = node.keyStart;
    while (readLe16(own, at).value_or(0) != 0) {
        at += 2;
    }
    if (at + 2 > node.end) {
        return std::nullopt;
    }
    node.keyEnd = at;
    node.valueStart = std::min(align4(at + 2), node.end);
    // A text value's length counts 16-bit units, a binary value's counts bytes: 5 means 10 bytes
    // of text but 5 of binary data.
    const std::size_t valueBytes = node.text ? std::size_t{node.valueLength} * 2 : node.valueLength;
    node.childrenStart = std::min(align4(node.valueStart + valueBytes), node.end);
    return node;
}

bool keyMatches(std::span<const std::uint8_t> block, const Node& node, std::string_view name) {
    const std::string key =
        utf16LeToUtf8(block.subspan(node.keyStart, node.keyEnd - node.keyStart));
    return equalIgnoringCase(key, name);
}

std::optional<Node> findChild(std::span<const std::uint8_t> block, const Node& parent,
                              std::string_view name) {
    std::size_t at = parent.childrenStart;
    while (align4(at) < parent.end) {
        const auto child = parseNode(block, align4(at), parent.end);
        // The next sibling is located through this child's length, so a malformed child ends the
        // search.
        if (!child) {
            return std::nullopt;
        }
        if (keyMatches(block, *child, name)) {
            return child;
        }
        at = child->end;
    }
    return std::nullopt;
}

}  // namespace

std::uint32_t fileVersionInfoSize(std::string_view path) {
    const auto block = versionInfoOfFile(path);
    return block ? static_cast<std::uint32_t>(block->size()) : 0;
}

bool getFileVersionInfo(std::string_view path, std::span<std::uint8_t> buffer) {
    if (buffer.empty()) {
        return false;
    }
    // The file is read afresh, so the block may differ in size from what an earlier size call
    // reported; the copy is limited by both lengths.
    const auto block = versionInfoOfFile(path);
    if (!block) {
        return false;
    }
    const std::size_t count = std::min(buffer.size(), block->size());
    std::copy_n(block->begin(), count, buffer.begin());
    return true;
}

std::optional<std::vector<std::uint8_t>> extractVersionInfo(std::span<const std::uint8_t> image) {
    return versionInfoFrom(MemorySource(image));
}

std::optional<VersionValue> verQueryValue(std::span<const std::uint8_t> block,
                                          std::string_view subBlock) {
    auto node = parseNode(block, 0, block.size());
    std::size_t pos = 0;
    while (node && pos < subBlock.size()) {
        const std::size_t slash = std::min(subBlock.find('\\', pos), subBlock.size());
        if (slash > pos) {
            node = findChild(block, *node, subBlock.substr(pos, slash - pos));
        }
        pos = slash + 1;
    }
    if (!node) {
        return std::nullopt;
    }
    VersionValue value;
    value.text = node->text;
    if (node->text) {
        const auto own = block.first(node->end);
        std::size_t at = node->valueStart;
        // A zero length means there is no value; scanning anyway would take the bytes of the
        // children for text.
        if (node->valueLength != 0) {
            while (readLe16(own, at).value_or(0) != 0) {
                at += 2;
            }
        }
        value.bytes = block.subspan(node->valueStart, at - node->valueStart);
    } else {
        const std::size_t length =
            std::min<std::size_t>(node->valueLength, node->end - node->valueStart);
        value.bytes = block.subspan(node->valueStart, length);
    }
    return value;
}

std::string versionValueText(const VersionValue& value) {
    return utf16LeToUtf8(value.bytes);
}

std::optional<FixedFileInfo> parseFixedFileInfo(std::span<const std::uint8_t> value) {
    if (value.size() < kFixedFileInfoSize) {
        return std::nullopt;
    }
    // The size test above covers 13 words of 4 bytes, so the fallback of 0 is not reached for
    // indexes 0 to 12.
    auto word = [&](std::size_t index) { return readLe32(value, index * 4).value_or(0); };
    if (word(0) != kFixedFileInfoSignature) {
        return std::nullopt;
    }
    return FixedFileInfo{word(1), word(2), word(3), word(4),  word(5),  word(6),
                         word(7), word(8), word(9), word(10), word(11), word(12)};
}

}  // namespace pelliwick
