// Build-time tool: writes a C++ source that places a program's version information block in the
// ELF section the version reader looks for, kept by compiler and linker alike.
//   pelliwick_versionblockgen <output.cpp> <version a.b.c.d> <file name>

#include <cstdio>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/versionblockwriter.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s OUTPUT.cpp VERSION FILENAME\n", argc > 0 ? argv[0] : "");
        return 2;
    }
    const std::string output = argv[1];
    const std::string version = argv[2];
    const std::string fileName = argv[3];
    try {
        pelliwick::FixedFileInfo fixed;
        const auto [ms, ls] = pelliwick::packVersionNumber(version);
        fixed.fileVersionMS = fixed.productVersionMS = ms;
        fixed.fileVersionLS = fixed.productVersionLS = ls;
        fixed.fileFlagsMask = 0x3F;
        fixed.fileFlags = 0;

        pelliwick::VersionBlockLayout layout;
        layout.fixedInfo = fixed;
        layout.translations = {{0x0409, 0x04E4}};
        layout.stringTables = {{"040904E4",
                                {{"CompanyName", "The Pelliwick developers"},
                                 {"FileDescription", "Pelliwick screenshot converter"},
                                 {"FileVersion", version},
                                 {"InternalName", fileName},
                                 {"LegalCopyright", "Copyright (c) 2026 The Pelliwick developers"},
                                 {"OriginalFilename", fileName},
                                 {"ProductName", "Pelliwick"},
                                 {"ProductVersion", version}}}};
        const auto block = pelliwick::buildVersionBlock(layout);

        std::ostringstream text;
        text << "// Generated at build time by pelliwick_versionblockgen: the version information\n"
                "// block of "
             << fileName << " " << version << ". Do not edit.\n\n"
             << "namespace {\n\n"
             << "__attribute__((used, retain, aligned(4), section(\""
             << pelliwick::kVersionSectionName << "\")))\n"
             << "const unsigned char kVersionBlock[" << block.size() << "] = {";
        for (std::size_t i = 0; i < block.size(); ++i) {
            text << (i % 16 == 0 ? "\n    " : " ") << static_cast<unsigned>(block[i]) << ",";
        }
        text << "\n};\n\n}  // namespace\n";

        // Left alone when unchanged, so that the programs are not linked again for nothing.
        std::ifstream previous(output, std::ios::binary);
        std::ostringstream old;
        old << previous.rdbuf();
        if (previous && old.str() == text.str()) {
            return 0;
        }
        previous.close();
        std::ofstream out(output, std::ios::binary | std::ios::trunc);
        out << text.str();
        out.close();
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", output.c_str());
            return 1;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
