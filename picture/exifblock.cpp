/*
 * Builds the TIFF bytes in one growing buffer, so the buffer's size is the offset of whatever
 * comes next. The first IFD is written with a zero pointer, which is patched once the place of the
 * second is known. A time without a local calendar form yields an empty block.
 */
#include "picture/exifblock.h"

#include <cstdio>
#include <string>

namespace pelliwick {

namespace {

enum class Type : std::uint16_t { Ascii = 2, Long = 4, Undefined = 7 };

struct Entry {
    std::uint16_t tag;
    Type type;
    std::string value;  // an ASCII value with its closing NUL, or the four bytes of the rest
};

void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

std::uint32_t offsetOf(const std::vector<std::uint8_t>& out) {
    return static_cast<std::uint32_t>(out.size());
}

void patch32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) {
        out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

// Appends an IFD with no next IFD, the values longer than four bytes right after it, each on an
// even offset as TIFF asks. Entries come in tag order. Returns the IFD's offset.
std::uint32_t appendIfd(std::vector<std::uint8_t>& out, const std::vector<Entry>& entries) {
    const std::uint32_t start = offsetOf(out);
    // Where the first long value will land: past the entry count, 12 bytes an entry and the
    // next-IFD field. For the first IFD, at 8 with two entries, that is 8 + 2 + 24 + 4 = 38.
    std::uint32_t next = start + 2 + 12 * static_cast<std::uint32_t>(entries.size()) + 4;
    put16(out, static_cast<std::uint32_t>(entries.size()));
    for (const Entry& entry : entries) {
        const auto size = static_cast<std::uint32_t>(entry.value.size());
        put16(out, entry.tag);
        put16(out, static_cast<std::uint32_t>(entry.type));
        // The count is in units of the type: one Long, but as many Ascii or Undefined units as
        // bytes.
        put32(out, entry.type == Type::Long ? 1 : size);
        if (size <= 4) {
            out.insert(out.end(), entry.value.begin(), entry.value.end());
            // Pads the value field to four bytes, so that each entry stays 12 long.
            out.insert(out.end(), 4 - size, 0);
        } else {
            put32(out, next);
            // Must round as the padding in the second loop does, or later offsets miss their
            // values: a 7-byte offset text takes 8.
            next += (size + 1) & ~1u;
        }
    }
    put32(out, 0);
    for (const Entry& entry : entries) {
        if (entry.value.size() > 4) {
            out.insert(out.end(), entry.value.begin(), entry.value.end());
            out.resize((out.size() + 1) & ~std::size_t{1}, 0);
        }
    }
    return start;
}

std::string ascii(const char* text) {
    // The NUL is added as a character so that size(), and with it the entry's count, includes it.
    return std::string(text) + '\0';
}

}  // namespace

std::vector<std::uint8_t> exifBlock(const CaptureTime& time) {
    const std::optional<CalendarTime> local = localCalendarTime(time);
    if (!local) {
        return {};
    }
    char dateTime[32];
    std::snprintf(dateTime, sizeof dateTime, "%04d:%02d:%02d %02d:%02d:%02d", local->year,
                  local->month, local->day, local->hour, local->minute, local->second);
    // Drops seconds toward zero; the sign is split off below so that -12600 s, -210 minutes,
    // prints as -03:30.
    const auto minutes = static_cast<int>(time.utcOffset.count() / 60);
    const int absolute = minutes < 0 ? -minutes : minutes;
    char offset[16];
    std::snprintf(offset, sizeof offset, "%c%02d:%02d", minutes < 0 ? '-' : '+', absolute / 60,
                  absolute % 60);

    std::vector<std::uint8_t> tiff = {'I', 'I', 42, 0};
    put32(tiff, 8);
    // The 20-byte date fills 38 to 57, so the pointer, at 8 + 2 + 12 + 8 = 30, is patched to 58.
    const std::uint32_t first = appendIfd(tiff, {
                                                    {0x0132, Type::Ascii, ascii(dateTime)},
                                                    {0x8769, Type::Long, std::string(4, '\0')},
                                                });
    // The second entry's value: where the EXIF IFD, appended next, begins.
    patch32(tiff, first + 2 + 12 + 8, offsetOf(tiff));
    appendIfd(tiff, {
                        {0x9000, Type::Undefined, "0232"},       // ExifVersion
                        {0x9003, Type::Ascii, ascii(dateTime)},  // DateTimeOriginal
                        {0x9010, Type::Ascii, ascii(offset)},    // OffsetTime
                        {0x9011, Type::Ascii, ascii(offset)},    // OffsetTimeOriginal
                    });
    return tiff;
}

}  // namespace pelliwick
