// Fuzzes the INI service through a real file: parse arbitrary content, read what it holds, apply
// a run of writes, release, parse the file again. Nothing may be lost: every key written reads
// back as written (blanks around it aside, cut to the value limit), every other key reads as it
// did before, and a release that fails leaves the file byte for byte as it was.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/scratchfolder.h"
#include "base/exceptions.h"
#include "ini/inifile.h"

namespace {

using pelliwick::IniFile;

struct Workspace {
    pelliwick::fuzz::ScratchFolder folder;
    std::string file = folder / "settings.INI";
};

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Sections and keys are one and the same whatever their ASCII case and surrounding blanks.
std::string identity(const std::string& text) {
    std::string result = trimmed(text);
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + 32);
        }
    }
    return result;
}

using Name = std::pair<std::string, std::string>;  // section, key
Name nameOf(const std::string& section, const std::string& key) {
    return {identity(section), identity(key)};
}

// Candidate sections and keys taken from the content's own lines, so that the probes hit what is
// there; a rough reading is enough, the service itself decides what each probe finds.
std::vector<Name> namesIn(const std::string& content) {
    std::vector<Name> names;
    std::string section;
    std::size_t start = 0;
    while (start < content.size() && names.size() < 64) {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos) {
            end = content.size();
        }
        std::string line = content.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const std::string bare = trimmed(line);
        if (!bare.empty() && bare.front() == '[') {
            section = bare.substr(1, bare.find(']') - 1);
        } else if (const std::size_t equals = line.find('='); equals != std::string::npos) {
            names.emplace_back(section, line.substr(0, equals));
        }
        start = end + 1;
    }
    return names;
}

constexpr const char* kAbsent = "\x01(absent)";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Workspace workspace;
    FuzzedDataProvider input(data, size);
    const bool fileThere = input.ConsumeBool();
    const std::string content = input.ConsumeRandomLengthString(8192);
    unlink(workspace.file.c_str());
    if (fileThere) {
        pelliwick::fuzz::writeWhole(workspace.file, content);
    }

    struct Write {
        std::string section, key, value;
    };
    std::vector<Write> writes;
    const int count = input.ConsumeIntegralInRange(0, 8);
    std::vector<Name> probes = namesIn(content);
    for (int i = 0; i < count; ++i) {
        Write w;
        // Reuse a name from the file about half the time, so that replacing is fuzzed as well as
        // adding.
        if (!probes.empty() && input.ConsumeBool()) {
            const auto& known =
                probes[input.ConsumeIntegralInRange<std::size_t>(0, probes.size() - 1)];
            w.section = known.first;
            w.key = known.second;
        } else {
            w.section = input.ConsumeRandomLengthString(32);
            w.key = input.ConsumeRandomLengthString(32);
        }
        w.value = input.ConsumeRandomLengthString(2200);
        writes.push_back(std::move(w));
    }
    for (const Write& w : writes) {
        probes.emplace_back(w.section, w.key);
    }

    std::map<Name, std::string> expected;
    {
        IniFile ini(workspace.file);
        std::map<Name, std::string> before;
        for (const auto& [section, key] : probes) {
            before.emplace(nameOf(section, key), ini.readString(section, key, kAbsent));
        }
        for (const Write& w : writes) {
            try {
                ini.writeString(w.section, w.key, w.value);
                before[nameOf(w.section, w.key)] =
                    trimmed(w.value).substr(0, pelliwick::kIniValueMaxLength);
            } catch (const pelliwick::EIniFileException&) {
                // Refused: nothing may have changed; checked below with everything else.
            }
        }
        for (const auto& [section, key] : probes) {
            const std::string now = ini.readString(section, key, kAbsent);
            if (now != before[nameOf(section, key)]) {
                abort();  // a write changed a key it did not name, or did not take
            }
        }
        expected = before;
        const std::string onDisk = pelliwick::fuzz::readWhole(workspace.file);
        try {
            ini.updateFile();
        } catch (const pelliwick::EIniFileException&) {
            if (pelliwick::fuzz::readWhole(workspace.file) != onDisk) {
                abort();  // a failed release must leave the old file alone
            }
            return 0;
        }
    }

    const IniFile again(workspace.file);
    for (const auto& [section, key] : probes) {
        if (again.readString(section, key, kAbsent) != expected[nameOf(section, key)]) {
            abort();  // lost or changed on its way through the file
        }
    }
    return 0;
}
