// Fuzzes the Wine registry reader and the prefix's path mapping with the same bytes: as escaped
// registry text, as a whole registry file read for the game's classes-root key (also the copy
// cut short at a point the input chooses), and as a Windows path mapped into a small prefix.
// Besides the sanitizers' findings, it stops on: any error other than the data-type error, a
// value holding a NUL, a file cut short giving another value than the whole file, and a mapped
// path that leaves its drive's folder.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/scratchfolder.h"
#include "base/exceptions.h"
#include "wine/wineprefix.h"
#include "wine/wineregistry.h"

namespace {

using namespace pelliwick;

constexpr std::string_view kKeyName = "Software\\Classes\\UT2003.Map\\Shell\\open\\command";

struct Workspace {
    fuzz::ScratchFolder scratch;
    std::string dir = scratch.path();
    std::string registry;
    std::string prefix;
    Workspace() {
        registry = dir + "/user.reg";
        // A prefix with drive C: as Wine makes it, a second drive elsewhere and a few folders.
        prefix = dir + "/prefix";
        for (const char* folder :
             {"/prefix", "/prefix/dosdevices", "/prefix/drive_c", "/prefix/drive_c/UT2003",
              "/prefix/drive_c/UT2003/System", "/prefix/drive_c/Program Files", "/games"}) {
            mkdir((dir + folder).c_str(), 0755);
        }
        if (symlink("../drive_c", (prefix + "/dosdevices/c:").c_str()) != 0 ||
            symlink((dir + "/games").c_str(), (prefix + "/dosdevices/d:").c_str()) != 0) {
            abort();
        }
    }
};

std::optional<std::string> readValue(const std::string& path, std::string_view content,
                                     bool* typeError) {
    fuzz::writeWhole(path, content);
    *typeError = false;
    try {
        const RegistryDefault result = readRegistryFileDefault(path, kKeyName);
        if (result.value && result.value->find('\0') != std::string::npos) {
            abort();
        }
        if (result.value && !result.keyFound) {
            abort();
        }
        return result.value;
    } catch (const ERegistryException&) {
        *typeError = true;
        return std::nullopt;
    }
}

std::size_t defaultLines(std::string_view text) {
    std::size_t count = text.starts_with("@=") ? 1 : 0;
    for (std::size_t at = text.find("\n@="); at != std::string_view::npos;
         at = text.find("\n@=", at + 1)) {
        ++count;
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Workspace workspace;
    static WinePrefix prefix(workspace.prefix);
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    (void)unescapeRegistryText(text);

    bool wholeTypeError = false;
    const auto whole = readValue(workspace.registry, text, &wholeTypeError);
    if (size > 0) {
        // A file cut short anywhere either still holds the value or gives none; it never makes
        // up a shorter one. The last byte of the input picks where to cut.
        // With more than one default line the cut may rightly stop at an earlier one.
        const std::size_t cut = data[size - 1] % size;
        bool cutTypeError = false;
        const auto part = readValue(workspace.registry, text.substr(0, cut), &cutTypeError);
        if (defaultLines(text) == 1 && whole && part && *whole != *part && !wholeTypeError) {
            abort();
        }
    }

    const std::string host = prefix.hostPath(text);
    if (!host.empty()) {
        const std::string drive = prefix.driveFolder(text[0]);
        if (host.compare(0, drive.size() - 1, drive, 0, drive.size() - 1) != 0 ||
            host.find("/../") != std::string::npos || host.ends_with("/..")) {
            abort();
        }
    }
    return 0;
}
