// The private-profile (INI) service: named values in "[Section]" groups of "key=value" lines.
// Sections and keys are found without regard to ASCII case; values read back at most 2047
// characters long. Writes change the file in place (a key is replaced where it stands, a missing
// key goes to the end of its section, a missing section to the end of the file) and every other
// line, comments and hand-made blanks included, stays byte for byte. Lines we add end as the first
// line end in the file does, CR LF when it has none.
// Changes are kept until the object is released (updateFile or the destructor), which writes the
// whole file to a temporary file in the same folder and renames it over the old one, so the file
// on disk is always either the old one or the new one. The exception is a file the user may write
// in a folder that takes no new file from them (a shared install): that file is rewritten where it
// stands, which a crash during the write can leave torn.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pelliwick {

inline constexpr std::size_t kIniValueMaxLength = 2047;
// The largest file read or written. Our own file is a few hundred bytes and a hand-kept one a few
// kilobytes; a file past this is no settings file, and reading it would only cost memory.
inline constexpr std::size_t kIniFileMaxSize = 1024 * 1024;

class IniFile {
public:
    // Reads the file now, never waiting on it. A missing file reads as empty; the first write
    // creates it. Anything that is there but cannot be read keeps every read at its default and
    // refuses every write, so that a release never replaces content it has not seen: a file
    // refused to us, one larger than kIniFileMaxSize, and anything but a regular file (a folder, a
    // FIFO, a device, a link to one of them).
    explicit IniFile(std::string_view path);
    // Releases the object: pending changes are written as by updateFile, and a failure is dropped.
    ~IniFile();

    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    // The key's value with the blanks around it removed, cut to kIniValueMaxLength characters, or
    // the default (cut the same way) when the section or the key is missing.
    std::string readString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;
    // Whether the section holds the key (its first section of that name, or a later one).
    bool hasKey(std::string_view section, std::string_view key) const;
    // The value by the number-or-default rule.
    std::int32_t readInteger(std::string_view section, std::string_view key,
                             std::int32_t defaultValue) const;
    // Any non-zero whole number is true; anything else gives the default's number.
    bool readBool(std::string_view section, std::string_view key, bool defaultValue) const;

    // Sets the key's value, creating the section and the key as needed. Raises EIniFileException
    // "Unable to write to %s" (with the absolute path) when the file cannot be written (a missing
    // one: when its folder cannot), or when the section, key or value cannot be stored as one line
    // (line breaks, "=" in a key, "]" in a section, an empty key), or when the change could take
    // the file past kIniFileMaxSize (it could not be read back); nothing changes then.
    void writeString(std::string_view section, std::string_view key, std::string_view value);
    void writeInteger(std::string_view section, std::string_view key, std::int32_t value);
    void writeBool(std::string_view section, std::string_view key, bool value);
    // Takes the key's line out of its section (the first section of that name holding it), the
    // other lines staying byte for byte. Nothing changes, and nothing is refused, when the key is
    // not there; otherwise refused as writeString is when the file cannot be written.
    void deleteKey(std::string_view section, std::string_view key);

    // Makes pending changes reach the disk: the whole file goes to a temporary file in the same
    // folder, is flushed and renamed over the old file, whose permissions and owner it keeps (see
    // os/replacementfile.h; a symbolic link given is followed and stays, one put in the file's
    // place since it was read is refused). Where the folder takes no temporary file, the existing
    // file is truncated, written and flushed in place instead. Raises EIniFileException "Unable to
    // write to %s" when that fails; the old file then keeps its content (on the in-place way, as
    // far as its old bytes can be put back). Does nothing when no change is pending.
    void updateFile();

private:
    enum class LineEnd : std::uint8_t { None, Lf, CrLf };
    // A line as a piece of m_text, so that a file of many short lines costs a few bytes a line.
    struct Line {
        std::uint32_t start = 0;
        std::uint32_t length = 0;  // without its line end
        LineEnd ending = LineEnd::None;
    };

    // Reads the file into m_text and m_lines; false when it is there but cannot be read.
    bool readFile();
    std::string_view textOf(const Line& line) const;
    static std::string_view endingText(LineEnd ending);
    // Keeps `text` in m_text for a new or changed line.
    Line store(std::string_view text, LineEnd ending);
    // Gives a line that has no end one, before another line is put after it.
    void endLine(Line& line) const;
    // The size of the file as it would be written now.
    std::size_t contentSize() const;
    bool writable() const;
    // Index of the line holding the key, or lines.size(); sets sectionEnd to the line after the
    // last entry of the first matching section (or after its header), npos when no section.
    std::size_t findKey(std::string_view section, std::string_view key,
                        std::size_t* sectionEnd) const;
    void writeWholeFile() const;

    std::string m_fileName;  // absolute, as given; the name in error messages
    std::string m_target;    // the file actually written: case resolved, links followed
    // The bytes read, then the text of each line written since; lines replaced leave their old
    // text behind until store() makes room.
    std::string m_text;
    std::vector<Line> m_lines;
    // The end of every line we add.
    LineEnd m_lineEnd = LineEnd::CrLf;
    bool m_unreadable = false;
    bool m_pending = false;
};

}  // namespace pelliwick
