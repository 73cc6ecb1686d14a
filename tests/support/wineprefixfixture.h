// Wine prefixes built inside a temporary folder: drives as Wine links them, and registry files in
// Wine's own text format.
#pragma once

#include <string>

#include "support/tempdir.h"

namespace pelliwick::test {

// A registry file as Wine writes it: header, the relative-to comment, the architecture line, then
// the keys given.
inline std::string wineRegistry(const std::string& keys) {
    return "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win32\n\n" + keys;
}

// One key with its time lines and the given value lines.
inline std::string wineKey(const std::string& name, const std::string& values) {
    return "[" + name + "] 1797359440\n#time=1d9b3c6f1e2a4b0\n" + values + "\n";
}

inline const std::string kUt2003CommandKey =
    "Software\\\\Classes\\\\UT2003.Map\\\\Shell\\\\open\\\\command";
inline const std::string kUnrealCommandKey =
    "Software\\\\Classes\\\\Unreal.Map\\\\Shell\\\\open\\\\command";

// A prefix at tmp/`prefix` as Wine lays it out: drive C: a relative link to drive_c, drive D: a
// link to the folder tmp/`driveD` (made here).
inline void layOutWinePrefix(const TempDir& tmp, const std::string& prefix,
                             const std::string& driveD) {
    tmp.folder(prefix + "/drive_c");
    tmp.folder(driveD);
    tmp.link(prefix + "/dosdevices/c:", "../drive_c");
    tmp.link(prefix + "/dosdevices/d:", tmp / driveD);
}

// A machine for one start of the program: the program's folder bin/, a Wine prefix with a
// windows folder on C: and a drive D: at disk-d.
inline void layOutMachine(const TempDir& tmp) {
    tmp.folder("bin");
    tmp.folder("prefix/drive_c/windows");
    layOutWinePrefix(tmp, "prefix", "disk-d");
}

}  // namespace pelliwick::test
