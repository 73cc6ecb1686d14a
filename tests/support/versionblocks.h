// Test material for the version reader: version blocks built with our writer, and files that carry
// them: PE images laid out here byte by byte, ELF objects made by objcopy.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "executables/versioninfo.h"
#include "support/tempdir.h"
#include "tools/versionblockwriter.h"

namespace pelliwick::testing {

using Bytes = std::vector<std::uint8_t>;

using test::TempDir;

inline void writeBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

inline Bytes readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The text value at a sub-block path, or "<none>".
inline std::string textAt(const Bytes& block, const std::string& path) {
    const auto value = verQueryValue(block, path);
    return value ? versionValueText(*value) : "<none>";
}

// A block like the ones our build embeds, with the given "FileVersion" text and fixed flags.
inline VersionBlockLayout blockLayout(const std::string& fileVersion, std::uint32_t flags = 0,
                                      std::uint32_t flagsMask = 0x3F) {
    VersionBlockLayout wanted;
    wanted.fixedInfo = FixedFileInfo{};
    wanted.fixedInfo->fileFlags = flags;
    wanted.fixedInfo->fileFlagsMask = flagsMask;
    wanted.translations = {{0x0409, 0x04E4}};
    wanted.stringTables = {{"040904E4", {{"ProductName", "Test"}, {"FileVersion", fileVersion}}}};
    return wanted;
}

inline void put16(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

// Offsets inside the image that tests corrupt on purpose.
struct PeLayout {
    std::size_t dataEntry = 0;  // the language entry's data entry (RVA, size)
    std::size_t block = 0;      // where the version block starts in the file
};

// A minimal valid Windows image (PE32, or PE32+ when `plus`) whose only section, .rsrc, holds an
// icon type (not followed) and then RT_VERSION -> name 1 -> language 0x409 -> the block.
inline Bytes peImage(const Bytes& block, bool plus = false, PeLayout* layout = nullptr) {
    constexpr std::size_t kFileAlign = 0x200, kSectionRva = 0x1000, kRaw = 0x200;
    const std::size_t optionalSize = plus ? 240 : 224;
    const std::size_t rsrcSize = 0x70 + block.size();
    const std::size_t rawSize = (rsrcSize + kFileAlign - 1) / kFileAlign * kFileAlign;
    Bytes b(kRaw + rawSize, 0);
    b[0] = 'M';
    b[1] = 'Z';
    put32(b, 0x3C, 0x40);
    b[0x40] = 'P';
    b[0x41] = 'E';
    const std::size_t coff = 0x44, opt = coff + 20;
    put16(b, coff, plus ? 0x8664 : 0x14C);
    put16(b, coff + 2, 1);
    put16(b, coff + 16, static_cast<std::uint32_t>(optionalSize));
    put16(b, coff + 18, plus ? 0x0022 : 0x0102);
    put16(b, opt, plus ? 0x20B : 0x10B);
    put32(b, opt + 20, kSectionRva);  // base of code
    if (plus) {
        put32(b, opt + 24, 0x40000000);  // image base, 64 bits (high half 0)
    } else {
        put32(b, opt + 24, kSectionRva);  // base of data
        put32(b, opt + 28, 0x400000);     // image base
    }
    put32(b, opt + 32, 0x1000);  // section alignment
    put32(b, opt + 36, kFileAlign);
    put16(b, opt + 40, 4);  // OS version
    put16(b, opt + 48, 4);  // subsystem version
    put32(b, opt + 56,
          static_cast<std::uint32_t>(kSectionRva + (rsrcSize + 0xFFF) / 0x1000 * 0x1000));
    put32(b, opt + 60, kRaw);  // size of headers
    put16(b, opt + 68, 2);     // GUI subsystem
    const std::size_t sizes = opt + 72;
    for (std::size_t i = 0; i < 4; ++i) {  // stack and heap, reserve and commit
        put32(b, sizes + i * (plus ? 8 : 4), 0x100000);
    }
    const std::size_t count = opt + (plus ? 108 : 92), dirs = opt + (plus ? 112 : 96);
    put32(b, count, 16);
    put32(b, dirs + 16, kSectionRva);
    put32(b, dirs + 20, static_cast<std::uint32_t>(rsrcSize));
    const std::size_t section = opt + optionalSize;
    std::copy_n(".rsrc", 5, b.begin() + static_cast<std::ptrdiff_t>(section));
    put32(b, section + 8, static_cast<std::uint32_t>(rsrcSize));
    put32(b, section + 12, kSectionRva);
    put32(b, section + 16, static_cast<std::uint32_t>(rawSize));
    put32(b, section + 20, kRaw);
    put32(b, section + 36, 0x40000040);  // initialised data, readable

    const std::size_t r = kRaw;
    // Root: two id entries, RT_ICON (3) and RT_VERSION (16), both to the same name directory.
    put16(b, r + 14, 2);
    put32(b, r + 16, 3);
    put32(b, r + 20, 0x80000000u | 0x20);
    put32(b, r + 24, 16);
    put32(b, r + 28, 0x80000000u | 0x20);
    put16(b, r + 0x20 + 14, 1);  // names: id 1
    put32(b, r + 0x20 + 16, 1);
    put32(b, r + 0x20 + 20, 0x80000000u | 0x38);
    put16(b, r + 0x38 + 14, 1);  // languages: 0x409, a data entry
    put32(b, r + 0x38 + 16, 0x409);
    put32(b, r + 0x38 + 20, 0x50);
    put32(b, r + 0x50, static_cast<std::uint32_t>(kSectionRva + 0x70));
    put32(b, r + 0x54, static_cast<std::uint32_t>(block.size()));
    std::copy(block.begin(), block.end(), b.begin() + static_cast<std::ptrdiff_t>(r + 0x70));
    if (layout) {
        *layout = {r + 0x50, r + 0x70};
    }
    return b;
}

// An ELF object of the given objcopy format (elf64-x86-64, elf32-i386, elf64-big, elf32-big)
// whose section `section` holds the block, made by the real binutils.
inline Bytes elfObject(const TempDir& dir, const Bytes& block, const std::string& format,
                       const std::string& section = std::string(kVersionSectionName)) {
    const std::string in = dir / "block.bin", out = dir / ("block-" + format + ".o");
    writeBytes(in, block);
    const std::string command = "objcopy -I binary -O " + format +
                                " --rename-section .data=" + section +
                                ",alloc,load,readonly,data,contents '" + in + "' '" + out + "'";
    if (std::system(command.c_str()) != 0) {
        ADD_FAILURE() << "objcopy failed: " << command;
        return {};
    }
    return readBytes(out);
}

}  // namespace pelliwick::testing
