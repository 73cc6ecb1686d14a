// Read-only access to the classes root of a Wine prefix's registry: the default value of a key,
// read from the registry files Wine keeps in the prefix. The per-user classes in user.reg win
// over the machine's in system.reg, key by key, as the merged classes root does on Windows.
//
// A default value of any type but a string or an expandable string (in whichever form Wine writes
// them) is of the wrong type. It is never taken for a value: a lookup of one key raises
// ERegistryException "Invalid data type for ''" for it, and a lookup of several keys flags it on
// its key (RegistryDefault::invalidType), so that one key of the wrong type spoils none of the
// others.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wine/wineprefix.h"

namespace pelliwick {

// The longest line read, line end aside, and the longest value once its continued lines are joined.
// Wine wraps binary data at some 80 columns and writes a string on one line; the strings kept in a
// registry are names, paths and command lines, and Windows has values over 2 KB kept in files.
inline constexpr std::size_t kRegistryLineMaxLength = 1024 * 1024;
// The largest registry file read. A well-used prefix's system.reg holds some 150,000 keys in 40 to
// 60 MB; Wine keeps all of it in memory and rewrites it whole on every save, so a real one never
// comes near this. The file is read a line at a time, so this bounds the time spent on a file
// (a second or two), not the memory, which the line limit bounds.
inline constexpr std::uint64_t kRegistryFileMaxSize = 512 * 1024 * 1024;

// The default value, as UTF-8 text, of the key `keyPath` under the classes root, a Windows
// key path such as "UT2003.Map\Shell\open\command" (one leading "\" is taken from the root).
// The key is looked up as Software\Classes\<keyPath>, its names compared ignoring case, first in
// user.reg and, only when the key is not there, in system.reg. String and expandable-string values
// are returned as stored (no expansion), up to a first NUL character.
//
// Nothing is returned for a missing prefix, file, header line, key or default value, and for a
// value line that is malformed or cut short. A file that cannot be read whole reads as if the key
// were missing: anything but a regular file (a FIFO, a device, a link to one), a file larger than
// kRegistryFileMaxSize, and one with a line or value longer than kRegistryLineMaxLength.
// Errors: ERegistryException "Invalid data type for ''" for a value of the wrong type.
std::optional<std::string> readClassesRootDefault(const WinePrefix& prefix,
                                                  std::string_view keyPath);

// The same lookup in one registry file, for the key given by its full name in that file
// ("Software\Classes\UT2003.Map\Shell\open\command"). `keyFound` tells whether the key is in
// the file at all. Errors as above.
struct RegistryDefault {
    bool keyFound = false;
    std::optional<std::string> value;
    // The default value is of the wrong type (then there is no value).
    bool invalidType = false;
};
RegistryDefault readRegistryFileDefault(const std::string& registryFile, std::string_view keyName);

// The lookup of several keys under the classes root in one reading of each file, each key by the
// rules of readClassesRootDefault; a value of the wrong type is flagged, not raised. A prefix's
// files can hold tens of megabytes: a reading for each key would cost as many again.
std::vector<RegistryDefault> readClassesRootDefaults(const WinePrefix& prefix,
                                                     const std::vector<std::string_view>& keyPaths);

// Raises ERegistryException "Invalid data type for ''", the error of a value of the wrong type,
// for a caller that looked up one key among several.
[[noreturn]] void raiseInvalidDataType();

// Undoes Wine's escapes of a quoted registry text (the part between the quotes): \\ \" \a \b
// \t \n \v \f \r \e, octal \NNN, \x with up to four hex digits (a UTF-16 unit; surrogate pairs
// joined, a lone surrogate becomes U+FFFD), any other escaped character as itself; other bytes
// are taken as UTF-8 and kept.
std::string unescapeRegistryText(std::string_view text);

}  // namespace pelliwick
