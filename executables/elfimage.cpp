#include "executables/elfimage.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace pelliwick {

namespace {

// e_ident: the class (32 or 64 bits) and the byte order.
constexpr std::size_t kIdentSize = 16;
constexpr std::size_t kIdentClass = 4;
constexpr std::size_t kIdentData = 5;
constexpr std::uint8_t kClass32 = 1;
constexpr std::uint8_t kClass64 = 2;
constexpr std::uint8_t kDataLittle = 1;
constexpr std::uint8_t kDataBig = 2;

// Where the fields read here lie in the file header and in a section header, by class.
struct ElfLayout {
    std::size_t addressWidth;     // of file offsets and sizes
    std::uint64_t sectionTable;   // e_shoff
    std::uint64_t entrySize;      // e_shentsize
    std::uint64_t sectionCount;   // e_shnum
    std::uint64_t namesIndex;     // e_shstrndx
    std::uint32_t minEntrySize;   // the size of a section header
    std::uint64_t sectionOffset;  // sh_offset
    std::uint64_t sectionSize;    // sh_size
    std::uint64_t sectionLink;    // sh_link
};
constexpr ElfLayout kElf32{4, 0x20, 0x2E, 0x30, 0x32, 40, 0x10, 0x14, 0x18};
constexpr ElfLayout kElf64{8, 0x28, 0x3A, 0x3C, 0x3E, 64, 0x18, 0x20, 0x28};
// sh_name and sh_type, the same in both classes.
constexpr std::uint64_t kSectionName = 0;
constexpr std::uint64_t kSectionType = 4;

// A section that holds no bytes in the file.
constexpr std::uint32_t kShtNobits = 8;
// e_shstrndx when the real index is too large for it and kept in section 0.
constexpr std::uint64_t kShnXindex = 0xFFFF;
// More section headers than this are not looked at; real executables have a few dozen.
constexpr std::uint64_t kMaxElfSections = 1u << 20;

struct ElfSection {
    std::uint32_t name = 0;
    std::uint32_t type = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint32_t link = 0;
};

}  // namespace

bool isElfImage(const ByteSource& image) {
    std::array<std::uint8_t, 4> magic{};
    return image.read(0, magic) && magic[0] == 0x7F && magic[1] == 'E' && magic[2] == 'L' &&
           magic[3] == 'F';
}

std::optional<ByteRange> findElfSection(const ByteSource& image, std::string_view name) {
    std::array<std::uint8_t, kIdentSize> ident{};
    if (!image.read(0, ident)) {
        return std::nullopt;
    }
    const std::uint8_t elfClass = ident[kIdentClass];
    const std::uint8_t data = ident[kIdentData];
    if ((elfClass != kClass32 && elfClass != kClass64) ||
        (data != kDataLittle && data != kDataBig)) {
        return std::nullopt;
    }
    const ElfLayout& layout = elfClass == kClass64 ? kElf64 : kElf32;
    const FieldReader field(image, data == kDataBig);

    const auto tableOffset = field.unsignedAt(layout.sectionTable, layout.addressWidth);
    const auto entrySize = field.u16(layout.entrySize);
    const auto headerCount = field.u16(layout.sectionCount);
    const auto namesIndex = field.u16(layout.namesIndex);
    if (!tableOffset || !entrySize || !headerCount || !namesIndex || *tableOffset == 0 ||
        *entrySize < layout.minEntrySize || *tableOffset >= image.size()) {
        return std::nullopt;
    }

    auto sectionAt = [&](std::uint64_t index) -> std::optional<ElfSection> {
        const std::uint64_t at = *tableOffset + index * *entrySize;  // index is bounded below
        const auto sectionName = field.u32(at + kSectionName);
        const auto type = field.u32(at + kSectionType);
        const auto offset = field.unsignedAt(at + layout.sectionOffset, layout.addressWidth);
        const auto size = field.unsignedAt(at + layout.sectionSize, layout.addressWidth);
        const auto link = field.u32(at + layout.sectionLink);
        if (!sectionName || !type || !offset || !size || !link) {
            return std::nullopt;
        }
        return ElfSection{*sectionName, *type, *offset, *size, *link};
    };

    // Extended numbering keeps the real count and name-table index in section 0.
    std::uint64_t count = *headerCount;
    std::uint64_t names = *namesIndex;
    if (count == 0 || names == kShnXindex) {
        const auto first = sectionAt(0);
        if (!first) {
            return std::nullopt;
        }
        if (count == 0) {
            count = first->size;
        }
        if (names == kShnXindex) {
            names = first->link;
        }
    }
    const std::uint64_t fitting = (image.size() - *tableOffset) / *entrySize;
    if (count == 0 || count > fitting || count > kMaxElfSections || names >= count) {
        return std::nullopt;
    }

    const auto nameTable = sectionAt(names);
    if (!nameTable || nameTable->type == kShtNobits ||
        !image.fits(nameTable->offset, nameTable->size)) {
        return std::nullopt;
    }
    std::string wanted(name);
    wanted.push_back('\0');
    std::vector<std::uint8_t> candidate(wanted.size());
    for (std::uint64_t i = 1; i < count; ++i) {
        const auto section = sectionAt(i);
        if (!section || section->name >= nameTable->size ||
            nameTable->size - section->name < wanted.size() ||
            !image.read(nameTable->offset + section->name, candidate) ||
            std::memcmp(candidate.data(), wanted.data(), wanted.size()) != 0) {
            continue;
        }
        if (section->type == kShtNobits || !image.fits(section->offset, section->size)) {
            return std::nullopt;
        }
        return ByteRange{section->offset, section->size};
    }
    return std::nullopt;
}

}  // namespace pelliwick
