/*
 * Pulls the version block out of an ELF or PE file and looks values up in it, parsing both
 * containers itself. A byte source over memory or a file descriptor bounds the reads, a field
 * reader on top of it decodes integers in the container's byte order, and the first four bytes of
 * the image select the ELF or the PE walk. Both walks end in a copy of the block, which is then
 * cut to the length its root declares. Lookups need just that byte span: they parse the root and
 * descend one child per path component. Calls that take a path reopen and reread the file, so
 * nothing is cached between them.
 */
#include "formats/versionresource.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "base/asciicase.h"
#include "base/exceptions.h"
#include "base/littleendian.h"
#include "base/utf.h"
#include "os/fileops.h"
#include "os/filesystem.h"

namespace pelliwick {

namespace {

// --- Reading bytes, bounded ------------------------------------------------------------------

// Random access to a file image; every read outside the image fails instead of reaching past it.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    virtual bool read(std::uint64_t offset, std::span<std::uint8_t> out) const = 0;

    // Subtracting instead of adding keeps a huge length from wrapping: with size 100, offset 90
    // and length 2^64 - 1 the sum would come to 89 and pass, while 100 - 90 = 10 rejects it. An
    // empty range at the very end fits.
    bool fits(std::uint64_t offset, std::uint64_t length) const {
        return offset <= size() && length <= size() - offset;
    }
};

class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
    std::uint64_t size() const override { return m_bytes.size(); }
    bool read(std::uint64_t offset, std::span<std::uint8_t> out) const override {
        if (!fits(offset, out.size())) {
            return false;
        }
        std::copy_n(m_bytes.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
        return true;
    }

private:
    std::span<const std::uint8_t> m_bytes;
};

// Reads through a window of the file, so that walking a header table field by field costs a
// few system calls rather than one for each field.
class FileSource : public ByteSource {
public:
    // Borrows the descriptor and does not close it. The size is taken as given; if the file turns
    // out shorter, the read fails.
    FileSource(int fd, std::uint64_t size) : m_fd(fd), m_size(size) {}
    std::uint64_t size() const override { return m_size; }
    bool read(std::uint64_t offset, std::span<std::uint8_t> out) const override {
        if (!fits(offset, out.size())) {
            return false;
        }
        if (out.size() > kWindowSize) {
            return readDirect(offset, out);
        }
        // The window serves a read that lies wholly inside it, and the comparisons run in this
        // order so that no subtraction goes below zero. With a window of 8192 bytes at 0, a 4-byte
        // read at 8190 finds 2 bytes left and moves the window to start at 8190.
        if (offset < m_windowStart || offset - m_windowStart > m_window.size() ||
            out.size() > m_window.size() - (offset - m_windowStart)) {
            m_window.resize(
                static_cast<std::size_t>(std::min<std::uint64_t>(kWindowSize, m_size - offset)));
            m_windowStart = offset;
            if (!readDirect(offset, m_window)) {
                // A failed refill may leave half-read bytes; emptying the window keeps later reads
                // from being served them.
                m_window.clear();
                return false;
            }
        }
        std::copy_n(m_window.begin() + static_cast<std::ptrdiff_t>(offset - m_windowStart),
                    out.size(), out.begin());
        return true;
    }

private:
    static constexpr std::size_t kWindowSize = 8 * 1024;

    // pread takes an explicit offset, so the descriptor's own position neither matters nor moves.
    // It may return fewer bytes than asked for, hence the loop.
    bool readDirect(std::uint64_t offset, std::span<std::uint8_t> out) const {
        std::size_t done = 0;
        while (done < out.size()) {
            const ssize_t got = ::pread(m_fd, out.data() + done, out.size() - done,
                                        static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                return false;  // an error, or the file shrank under us
            }
            done += static_cast<std::size_t>(got);
        }
        return true;
    }

    int m_fd;
    std::uint64_t m_size;
    // Mutable because read is const yet refills the window, so one FileSource must not be read
    // from two threads at once.
    mutable std::vector<std::uint8_t> m_window;
    mutable std::uint64_t m_windowStart = 0;
};

// Little- or big-endian fields read through a source; a field that does not fit gives nothing.
class FieldReader {
public:
    FieldReader(const ByteSource& source, bool bigEndian) : m_source(source), m_big(bigEndian) {}

    std::optional<std::uint64_t> unsignedAt(std::uint64_t offset, std::size_t width) const {
        std::array<std::uint8_t, 8> raw{};
        if (width > raw.size() || !m_source.read(offset, std::span(raw.data(), width))) {
            return std::nullopt;
        }
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            // Bytes are taken from the most significant down, whichever end of the field that is.
            // Little-endian 0B 01 is visited as 01, 0B and gives 0x10B; big-endian 01 0B is
            // visited in file order and gives the same.
            const std::size_t index = m_big ? i : width - 1 - i;
            value = (value << 8) | raw[index];
        }
        return value;
    }
    std::optional<std::uint32_t> u16(std::uint64_t offset) const {
        const auto value = unsignedAt(offset, 2);
        return value ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*value))
                     : std::nullopt;
    }
    std::optional<std::uint32_t> u32(std::uint64_t offset) const {
        const auto value = unsignedAt(offset, 4);
        return value ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*value))
                     : std::nullopt;
    }

private:
    const ByteSource& m_source;
    bool m_big;
};

std::optional<std::vector<std::uint8_t>> readRange(const ByteSource& source, std::uint64_t offset,
                                                   std::uint64_t length) {
    // A range longer than the largest possible block is cut rather than refused; the root length,
    // checked later, decides whether enough was read.
    length = std::min<std::uint64_t>(length, kMaxVersionBlockSize);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    if (!source.read(offset, bytes)) {
        return std::nullopt;
    }
    return bytes;
}

// --- ELF ---------------------------------------------------------------------------------------

// More section headers than this are not looked at; real executables have a few dozen.
constexpr std::uint64_t kMaxElfSections = 1u << 20;
// The type of a section that takes no space in the file, so its offset and size do not describe
// readable bytes.
constexpr std::uint32_t kShtNobits = 8;

// The header fields used here, wide enough for either class. The name is a byte offset into the
// name table; the link matters in section 0, where it can carry the name table's index.
struct ElfSection {
    std::uint32_t name = 0;
    std::uint32_t type = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint32_t link = 0;
};

std::optional<std::vector<std::uint8_t>> versionInfoFromElf(const ByteSource& source) {
    std::array<std::uint8_t, 16> ident{};
    if (!source.read(0, ident)) {
        return std::nullopt;
    }
    const bool is64 = ident[4] == 2;
    // Byte 4 is the class, 1 for 32 bits and 2 for 64, and decides the header offsets below; byte
    // 5 is the byte order, 2 for big-endian.
    if ((ident[4] != 1 && ident[4] != 2) || (ident[5] != 1 && ident[5] != 2)) {
        return std::nullopt;
    }
    const FieldReader field(source, ident[5] == 2);

    const auto tableOffset = field.unsignedAt(is64 ? 0x28 : 0x20, is64 ? 8 : 4);
    const auto entrySize = field.u16(is64 ? 0x3A : 0x2E);
    const auto headerCount = field.u16(is64 ? 0x3C : 0x30);
    const auto namesIndex = field.u16(is64 ? 0x3E : 0x32);
    // Entries may be longer than this, so the stride through the table is the declared entry size;
    // with a shorter one, fields would be read from the next header.
    const std::uint32_t minEntrySize = is64 ? 64 : 40;
    if (!tableOffset || !entrySize || !headerCount || !namesIndex || *tableOffset == 0 ||
        *entrySize < minEntrySize || *tableOffset >= source.size()) {
        return std::nullopt;
    }

    auto sectionAt = [&](std::uint64_t index) -> std::optional<ElfSection> {
        const std::uint64_t at = *tableOffset + index * *entrySize;  // index is bounded below
        const auto name = field.u32(at);
        const auto type = field.u32(at + 4);
        const auto offset = field.unsignedAt(at + (is64 ? 0x18 : 0x10), is64 ? 8 : 4);
        const auto size = field.unsignedAt(at + (is64 ? 0x20 : 0x14), is64 ? 8 : 4);
        const auto link = field.u32(at + (is64 ? 0x28 : 0x18));
        if (!name || !type || !offset || !size || !link) {
            return std::nullopt;
        }
        return ElfSection{*name, *type, *offset, *size, *link};
    };

    // Extended numbering keeps the real count and name-table index in section 0.
    std::uint64_t count = *headerCount;
    std::uint64_t names = *namesIndex;
    if (count == 0 || names == 0xFFFF) {
        const auto first = sectionAt(0);
        if (!first) {
            return std::nullopt;
        }
        if (count == 0) {
            count = first->size;
        }
        if (names == 0xFFFF) {
            names = first->link;
        }
    }
    // Dividing avoids the product of count and entry size, which could wrap when count comes from
    // a 64-bit field. With 1000 bytes from the table to the end of the image and 64-byte entries,
    // 15 headers fit.
    const std::uint64_t fitting = (source.size() - *tableOffset) / *entrySize;
    if (count == 0 || count > fitting || count > kMaxElfSections || names >= count) {
        return std::nullopt;
    }

    const auto nameTable = sectionAt(names);
    if (!nameTable || nameTable->type == kShtNobits ||
        !source.fits(nameTable->offset, nameTable->size)) {
        return std::nullopt;
    }
    std::string wanted(kVersionSectionName);
    // The terminator takes part in the comparison, so a longer name that begins the same way does
    // not match.
    wanted.push_back('\0');
    std::vector<std::uint8_t> candidate(wanted.size());
    for (std::uint64_t i = 1; i < count; ++i) {
        const auto section = sectionAt(i);
        // The name offset is tested before it is subtracted. The wanted name is 19 bytes with its
        // zero, so in a 100-byte name table an offset of 81 leaves just enough and 82 is passed
        // over.
        if (!section || section->name >= nameTable->size ||
            nameTable->size - section->name < wanted.size() ||
            !source.read(nameTable->offset + section->name, candidate) ||
            std::memcmp(candidate.data(), wanted.data(), wanted.size()) != 0) {
            continue;
        }
        // The first section with the name settles the result: if its contents are not in the file,
        // a later one of the same name is not tried.
        if (section->type == kShtNobits || !source.fits(section->offset, section->size)) {
            return std::nullopt;
        }
        return readRange(source, section->offset, section->size);
    }
    return std::nullopt;
}

// --- PE ------------------------------------------------------------------------------------------

constexpr std::uint32_t kRtVersion = 16;
// In a directory entry's offset this bit marks a subdirectory; the other 31 bits are the distance
// from the start of the resource table.
constexpr std::uint32_t kHighBit = 0x80000000u;

struct PeSections {
    std::uint64_t tableOffset = 0;
    std::uint32_t count = 0;
};

// Where an RVA's bytes lie in the file and how many of them the file holds from there.
std::optional<std::pair<std::uint64_t, std::uint64_t>> mapRva(const ByteSource& source,
                                                              const FieldReader& field,
                                                              const PeSections& sections,
                                                              std::uint32_t rva) {
    for (std::uint32_t i = 0; i < sections.count; ++i) {
        const std::uint64_t at = sections.tableOffset + std::uint64_t{i} * 40;
        const auto virtualSize = field.u32(at + 8);
        const auto virtualAddress = field.u32(at + 12);
        const auto rawSize = field.u32(at + 16);
        const auto rawPointer = field.u32(at + 20);
        if (!virtualSize || !virtualAddress || !rawSize || !rawPointer) {
            return std::nullopt;
        }
        // The loader maps no more of the raw data than the section's virtual size.
        const std::uint64_t inFile =
            *virtualSize != 0 ? std::min(*virtualSize, *rawSize) : *rawSize;
        if (rva < *virtualAddress || rva - *virtualAddress >= inFile) {
            continue;
        }
        // For example, a section at RVA 0x4000 with raw data at 0x2400, virtual size 0x1200 and
        // raw size 0x1400 offers 0x1200 bytes. RVA 0x4100 then gives delta 0x100, file offset
        // 0x2500 and 0x1100 bytes from there.
        const std::uint64_t delta = rva - *virtualAddress;
        const std::uint64_t offset = std::uint64_t{*rawPointer} + delta;
        if (offset >= source.size()) {
            return std::nullopt;
        }
        return std::pair(offset, std::min(inFile - delta, source.size() - offset));
    }
    return std::nullopt;
}

// Follows the headers to the resource table, then descends its three levels, type, name and
// language, to a data entry. The type is searched for, while the first entry is taken on the other
// two levels.
std::optional<std::vector<std::uint8_t>> versionInfoFromPe(const ByteSource& source) {
    const FieldReader field(source, false);
    const auto peOffset = field.u32(0x3C);
    if (!peOffset || field.u32(*peOffset) != std::optional<std::uint32_t>(0x00004550)) {
        return std::nullopt;
    }
    // Widened to 64 bits first, since the PE offset may be close to 2^32 and the sums below would
    // then wrap.
    const std::uint64_t coff = std::uint64_t{*peOffset} + 4;
    const auto sectionCount = field.u16(coff + 2);
    const auto optionalSize = field.u16(coff + 16);
    const std::uint64_t optional = coff + 20;
    const auto magic = field.u16(optional);
    if (!sectionCount || !optionalSize || !magic || (*magic != 0x10B && *magic != 0x20B)) {
        return std::nullopt;
    }
    const bool plus = *magic == 0x20B;
    const auto directoryCount = field.u32(optional + (plus ? 108 : 92));
    const std::uint64_t directories = optional + (plus ? 112 : 96);
    // The resource table is the third directory, so its entry lies at 96 + 16 = 112 in PE32 and
    // 112 + 16 = 128 in PE32+. The optional header must be at least 120 or 136 bytes long to hold
    // it.
    const std::uint64_t resourceEntry = directories + 2 * 8;
    if (!directoryCount || *directoryCount <= 2 || resourceEntry + 8 > optional + *optionalSize) {
        return std::nullopt;
    }
    const auto resourceRva = field.u32(resourceEntry);
    const PeSections sections{optional + *optionalSize, *sectionCount};
    if (!resourceRva || *resourceRva == 0 ||
        !source.fits(sections.tableOffset, std::uint64_t{sections.count} * 40)) {
        return std::nullopt;
    }
    const auto resources = mapRva(source, field, sections, *resourceRva);
    if (!resources) {
        return std::nullopt;
    }
    const std::uint64_t base = resources->first;
    // Reaches to the end of the section's stored bytes; the size in the data directory is not
    // consulted. Tree offsets are checked against this before base is added.
    const std::uint64_t available = resources->second;

    // Directory entries as (name or id, offset) pairs, offsets relative to the resource start.
    auto entryOf =
        [&](std::uint64_t directory,
            std::uint32_t index) -> std::optional<std::pair<std::uint32_t, std::uint32_t>> {
        const std::uint64_t at = directory + 16 + std::uint64_t{index} * 8;
        if (at + 8 > available) {
            return std::nullopt;
        }
        const auto name = field.u32(base + at);
        const auto offset = field.u32(base + at + 4);
        if (!name || !offset) {
            return std::nullopt;
        }
        return std::pair(*name, *offset);
    };
    // Gives 0 for an empty directory and for one that lies outside the resource bytes, so callers
    // handle both with one test.
    auto entryCount = [&](std::uint64_t directory) -> std::uint32_t {
        if (directory + 16 > available) {
            return 0;
        }
        const auto named = field.u16(base + directory + 12);
        const auto ids = field.u16(base + directory + 14);
        return named && ids ? *named + *ids : 0;
    };

    std::optional<std::uint32_t> typeDirectory;
    for (std::uint32_t i = 0, n = entryCount(0); i < n && !typeDirectory; ++i) {
        const auto entry = entryOf(0, i);
        if (!entry) {
            return std::nullopt;
        }
        // An offset of 0x80000018 leads to the directory at 0x18. An entry of the right type
        // without the high bit is passed over.
        if (entry->first == kRtVersion && (entry->second & kHighBit) != 0) {
            typeDirectory = entry->second & ~kHighBit;
        }
    }
    if (!typeDirectory || entryCount(*typeDirectory) == 0) {
        return std::nullopt;
    }
    const auto name = entryOf(*typeDirectory, 0);
    if (!name || (name->second & kHighBit) == 0) {
        return std::nullopt;
    }
    const std::uint32_t nameDirectory = name->second & ~kHighBit;
    if (entryCount(nameDirectory) == 0) {
        return std::nullopt;
    }
    const auto language = entryOf(nameDirectory, 0);
    if (!language || (language->second & kHighBit) != 0 ||
        std::uint64_t{language->second} + 16 > available) {
        return std::nullopt;
    }
    const auto dataRva = field.u32(base + language->second);
    const auto dataSize = field.u32(base + language->second + 4);
    if (!dataRva || !dataSize) {
        return std::nullopt;
    }
    // The data's address is an RVA in the image, not an offset in the resource table, so it goes
    // through the section table again.
    const auto data = mapRva(source, field, sections, *dataRva);
    if (!data || data->second < *dataSize) {
        return std::nullopt;
    }
    return readRange(source, data->first, *dataSize);
}

std::optional<std::vector<std::uint8_t>> versionInfoFrom(const ByteSource& source) {
    std::array<std::uint8_t, 4> magic{};
    if (!source.read(0, magic)) {
        return std::nullopt;
    }
    std::optional<std::vector<std::uint8_t>> block;
    if (magic[0] == 0x7F && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F') {
        block = versionInfoFromElf(source);
    } else if (magic[0] == 'M' && magic[1] == 'Z') {
        block = versionInfoFromPe(source);
    }
    if (!block) {
        return std::nullopt;
    }
    // A block under two bytes counts as length 0, which the next test refuses along with roots too
    // short for their header. The resize drops what follows the root.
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
    return versionInfoFrom(FileSource(file->fd.get(), file->size));
}

// --- The block's tree ------------------------------------------------------------------------

constexpr std::size_t align4(std::size_t offset) {
    return (offset + 3) & ~std::size_t{3};
}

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
    // Once the three reads have succeeded, start + 6 is within limit, so the subtraction cannot
    // wrap. The minimum of 6 also makes a walk over siblings advance.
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
    // Stops at the zero unit or where the node's bytes run out; the test after the loop tells the
    // two apart.
    while (readLe16(own, at).value_or(0) != 0) {
        at += 2;
    }
    if (at + 2 > node.end) {
        return std::nullopt;
    }
    node.keyEnd = at;
    // A root with the 15-unit key VS_VERSION_INFO has its key at 6 and keyEnd at 36; the value
    // starts at 38 rounded up to 40, and 52 bytes of value put the children at 92. Rounding may
    // step past an unpadded last node, hence the clamps to its end.
    node.valueStart = std::min(align4(at + 2), node.end);
    const std::size_t valueBytes = node.text ? std::size_t{node.valueLength} * 2 : node.valueLength;
    node.childrenStart = std::min(align4(node.valueStart + valueBytes), node.end);
    return node;
}

bool keyMatches(std::span<const std::uint8_t> block, const Node& node, std::string_view name) {
    const std::string key =
        utf16LeToUtf8(block.subspan(node.keyStart, node.keyEnd - node.keyStart));
    return equalIgnoringCase(key, name);
}

// Children are tried in file order and the first match wins. A malformed child ends the search,
// because its length is what leads to the next one.
std::optional<Node> findChild(std::span<const std::uint8_t> block, const Node& parent,
                              std::string_view name) {
    std::size_t at = parent.childrenStart;
    while (align4(at) < parent.end) {
        const auto child = parseNode(block, align4(at), parent.end);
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
    // The block is 6 to 65535 bytes long, so the cast loses nothing and 0 is free to mean that
    // there is none.
    return block ? static_cast<std::uint32_t>(block->size()) : 0;
}

bool getFileVersionInfo(std::string_view path, std::span<std::uint8_t> buffer) {
    if (buffer.empty()) {
        return false;
    }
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

// The value returned is a view into block, so the block's memory must outlive it.
std::optional<VersionValue> verQueryValue(std::span<const std::uint8_t> block,
                                          std::string_view subBlock) {
    auto node = parseNode(block, 0, block.size());
    std::size_t pos = 0;
    while (node && pos < subBlock.size()) {
        // Without a further backslash find gives npos, which is clamped because npos + 1 would
        // wrap to 0 and start the path over. In "\VarFileInfo\Translation" the slashes are at 0
        // and 12: the empty piece before 0 is skipped, then characters 1 to 11 and 13 to 23 are
        // looked up.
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
        // The declared length of text is used just to tell whether a value exists. Nodes such as
        // StringFileInfo declare 0, and scanning from there would take their children for text.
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
    auto word = [&](std::size_t index) { return readLe32(value, index * 4).value_or(0); };
    if (word(0) != kFixedFileInfoSignature) {
        return std::nullopt;
    }
    // Words 1 to 12 fill the members by position, so the order of declaration in FixedFileInfo has
    // to stay that of the record.
    return FixedFileInfo{word(1), word(2), word(3), word(4),  word(5),  word(6),
                         word(7), word(8), word(9), word(10), word(11), word(12)};
}

}  // namespace pelliwick
