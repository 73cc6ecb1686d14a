#include "executables/peimage.h"

#include <algorithm>
#include <array>
#include <utility>

namespace pelliwick {

namespace {

// The MS-DOS header's pointer to the PE signature (e_lfanew), and the signature, "PE\0\0".
constexpr std::uint64_t kPeOffsetField = 0x3C;
constexpr std::uint32_t kPeSignature = 0x00004550;

// The COFF file header, right after the signature: NumberOfSections and SizeOfOptionalHeader.
constexpr std::uint64_t kSignatureSize = 4;
constexpr std::uint64_t kCoffSectionCount = 2;
constexpr std::uint64_t kCoffOptionalHeaderSize = 16;
constexpr std::uint64_t kCoffHeaderSize = 20;

// The optional header, right after the COFF header: its magic number tells PE32 from PE32+, whose
// wider image base moves NumberOfRvaAndSizes and the data directories that follow it.
constexpr std::uint32_t kPe32Magic = 0x10B;
constexpr std::uint32_t kPe32PlusMagic = 0x20B;
constexpr std::uint64_t kDirectoryCountPe32 = 92;
constexpr std::uint64_t kDirectoryCountPe32Plus = 108;
constexpr std::uint64_t kDirectoriesPe32 = 96;
constexpr std::uint64_t kDirectoriesPe32Plus = 112;
// A data directory is an RVA and a size; the resource table's is the third.
constexpr std::uint64_t kDirectorySize = 8;
constexpr std::uint32_t kResourceDirectory = 2;

// A section header, after the optional header: VirtualSize, VirtualAddress, SizeOfRawData and
// PointerToRawData.
constexpr std::uint64_t kSectionHeaderSize = 40;
constexpr std::uint64_t kSectionVirtualSize = 8;
constexpr std::uint64_t kSectionVirtualAddress = 12;
constexpr std::uint64_t kSectionRawSize = 16;
constexpr std::uint64_t kSectionRawPointer = 20;

// A resource directory: a header that ends with the counts of its named and its id entries, then
// the entries, each a name or id and an offset from the start of the resource table. The offset's
// high bit marks another directory; without it the offset leads to a data entry, whose first two
// fields are the data's RVA and size.
constexpr std::uint64_t kDirectoryHeaderSize = 16;
constexpr std::uint64_t kDirectoryNamedCount = 12;
constexpr std::uint64_t kDirectoryIdCount = 14;
constexpr std::uint64_t kDirectoryEntrySize = 8;
constexpr std::uint64_t kDirectoryEntryOffset = 4;
constexpr std::uint32_t kSubdirectoryBit = 0x80000000u;
constexpr std::uint64_t kDataEntrySize = 16;
constexpr std::uint64_t kDataEntryRva = 0;
constexpr std::uint64_t kDataEntryDataSize = 4;

struct PeSections {
    std::uint64_t tableOffset = 0;
    std::uint32_t count = 0;
};

// Where an RVA's bytes lie in the file and how many of them the file holds from there.
std::optional<ByteRange> mapRva(const ByteSource& image, const FieldReader& field,
                                const PeSections& sections, std::uint32_t rva) {
    for (std::uint32_t i = 0; i < sections.count; ++i) {
        const std::uint64_t at = sections.tableOffset + std::uint64_t{i} * kSectionHeaderSize;
        const auto virtualSize = field.u32(at + kSectionVirtualSize);
        const auto virtualAddress = field.u32(at + kSectionVirtualAddress);
        const auto rawSize = field.u32(at + kSectionRawSize);
        const auto rawPointer = field.u32(at + kSectionRawPointer);
        if (!virtualSize || !virtualAddress || !rawSize || !rawPointer) {
            return std::nullopt;
        }
        // The loader maps no more of the raw data than the section's virtual size.
        const std::uint64_t inFile =
            *virtualSize != 0 ? std::min(*virtualSize, *rawSize) : *rawSize;
        if (rva < *virtualAddress || rva - *virtualAddress >= inFile) {
            continue;
        }
        const std::uint64_t delta = rva - *virtualAddress;
        const std::uint64_t offset = std::uint64_t{*rawPointer} + delta;
        if (offset >= image.size()) {
            return std::nullopt;
        }
        return ByteRange{offset, std::min(inFile - delta, image.size() - offset)};
    }
    return std::nullopt;
}

}  // namespace

bool isPeImage(const ByteSource& image) {
    std::array<std::uint8_t, 2> magic{};
    return image.read(0, magic) && magic[0] == 'M' && magic[1] == 'Z';
}

std::optional<ByteRange> findPeResource(const ByteSource& image, std::uint32_t type) {
    const FieldReader field(image, false);
    const auto peOffset = field.u32(kPeOffsetField);
    if (!peOffset || field.u32(*peOffset) != std::optional<std::uint32_t>(kPeSignature)) {
        return std::nullopt;
    }
    const std::uint64_t coff = std::uint64_t{*peOffset} + kSignatureSize;
    const auto sectionCount = field.u16(coff + kCoffSectionCount);
    const auto optionalSize = field.u16(coff + kCoffOptionalHeaderSize);
    const std::uint64_t optional = coff + kCoffHeaderSize;
    const auto magic = field.u16(optional);
    if (!sectionCount || !optionalSize || !magic ||
        (*magic != kPe32Magic && *magic != kPe32PlusMagic)) {
        return std::nullopt;
    }
    const bool plus = *magic == kPe32PlusMagic;
    const auto directoryCount =
        field.u32(optional + (plus ? kDirectoryCountPe32Plus : kDirectoryCountPe32));
    const std::uint64_t directories = optional + (plus ? kDirectoriesPe32Plus : kDirectoriesPe32);
    const std::uint64_t resourceEntry = directories + kResourceDirectory * kDirectorySize;
    if (!directoryCount || *directoryCount <= kResourceDirectory ||
        resourceEntry + kDirectorySize > optional + *optionalSize) {
        return std::nullopt;
    }
    const auto resourceRva = field.u32(resourceEntry);
    const PeSections sections{optional + *optionalSize, *sectionCount};
    if (!resourceRva || *resourceRva == 0 ||
        !image.fits(sections.tableOffset, std::uint64_t{sections.count} * kSectionHeaderSize)) {
        return std::nullopt;
    }
    const auto resources = mapRva(image, field, sections, *resourceRva);
    if (!resources) {
        return std::nullopt;
    }
    const std::uint64_t base = resources->offset;
    const std::uint64_t available = resources->size;

    // Directory entries as (name or id, offset) pairs, offsets relative to the resource start.
    auto entryOf =
        [&](std::uint64_t directory,
            std::uint32_t index) -> std::optional<std::pair<std::uint32_t, std::uint32_t>> {
        const std::uint64_t at =
            directory + kDirectoryHeaderSize + std::uint64_t{index} * kDirectoryEntrySize;
        if (at + kDirectoryEntrySize > available) {
            return std::nullopt;
        }
        const auto name = field.u32(base + at);
        const auto offset = field.u32(base + at + kDirectoryEntryOffset);
        if (!name || !offset) {
            return std::nullopt;
        }
        return std::pair(*name, *offset);
    };
    auto entryCount = [&](std::uint64_t directory) -> std::uint32_t {
        if (directory + kDirectoryHeaderSize > available) {
            return 0;
        }
        const auto named = field.u16(base + directory + kDirectoryNamedCount);
        const auto ids = field.u16(base + directory + kDirectoryIdCount);
        return named && ids ? *named + *ids : 0;
    };

    std::optional<std::uint32_t> typeDirectory;
    for (std::uint32_t i = 0, n = entryCount(0); i < n && !typeDirectory; ++i) {
        const auto entry = entryOf(0, i);
        if (!entry) {
            return std::nullopt;
        }
        if (entry->first == type && (entry->second & kSubdirectoryBit) != 0) {
            typeDirectory = entry->second & ~kSubdirectoryBit;
        }
    }
    if (!typeDirectory || entryCount(*typeDirectory) == 0) {
        return std::nullopt;
    }
    const auto name = entryOf(*typeDirectory, 0);
    if (!name || (name->second & kSubdirectoryBit) == 0) {
        return std::nullopt;
    }
    const std::uint32_t nameDirectory = name->second & ~kSubdirectoryBit;
    if (entryCount(nameDirectory) == 0) {
        return std::nullopt;
    }
    const auto language = entryOf(nameDirectory, 0);
    if (!language || (language->second & kSubdirectoryBit) != 0 ||
        std::uint64_t{language->second} + kDataEntrySize > available) {
        return std::nullopt;
    }
    const auto dataRva = field.u32(base + language->second + kDataEntryRva);
    const auto dataSize = field.u32(base + language->second + kDataEntryDataSize);
    if (!dataRva || !dataSize) {
        return std::nullopt;
    }
    const auto data = mapRva(image, field, sections, *dataRva);
    if (!data || data->size < *dataSize) {
        return std::nullopt;
    }
    return ByteRange{data->offset, *dataSize};
}

}  // namespace pelliwick
