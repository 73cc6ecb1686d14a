#include "picture/pngencoder.h"

#include <png.h>

#include <array>
#include <cstring>
#include <new>
#include <string>

#include "base/exceptions.h"
#include "picture/wholepicture.h"

namespace pelliwick {

namespace {

// On the benchmark's three game frames, zlib's level 3 gives files 4% larger than level 6 (libpng's
// default; 1 to 8% by frame) in a third of its time, about 0.35 s against 1 s for 1920 × 1080.
// Level 9 saves another 5% for three times level 6's time; level 1 costs 11%.
constexpr int kCompressionLevel = 3;

constexpr PictureLimit kLimit{PNG_USER_WIDTH_MAX, PNG_USER_HEIGHT_MAX,
                              std::uint64_t{PNG_USER_WIDTH_MAX} * PNG_USER_HEIGHT_MAX};

// What libpng's callbacks report back; they run inside libpng and must not throw.
struct WriteState {
    std::vector<std::uint8_t>* out = nullptr;
    bool outOfMemory = false;
    std::array<char, 160> message{};
};

void errorExit(png_structp png, png_const_charp message) {
    auto* state = static_cast<WriteState*>(png_get_error_ptr(png));
    std::strncpy(state->message.data(), message, state->message.size() - 1);
    png_longjmp(png, 1);
}

void writeData(png_structp png, png_bytep data, std::size_t length) {
    auto* state = static_cast<WriteState*>(png_get_io_ptr(png));
    try {
        state->out->insert(state->out->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        state->outOfMemory = true;
    }
    if (state->outOfMemory) {
        png_error(png, "out of memory");
    }
}

class WriteStruct {
public:
    explicit WriteStruct(WriteState& state) {
        m_png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, errorExit,
                                        [](png_structp, png_const_charp) {});
        if (m_png != nullptr) {
            m_info = png_create_info_struct(m_png);
        }
        if (m_info == nullptr) {
            png_destroy_write_struct(&m_png, nullptr);
            throw EOutOfMemory("Out of memory");
        }
        png_set_write_fn(m_png, &state, writeData, [](png_structp) {});
    }
    ~WriteStruct() { png_destroy_write_struct(&m_png, &m_info); }
    WriteStruct(const WriteStruct&) = delete;
    WriteStruct& operator=(const WriteStruct&) = delete;

    png_structp png() const { return m_png; }
    png_infop info() const { return m_info; }

private:
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
};

// The only frame that libpng longjmps back into; it holds no object with a destructor. The
// reader's own errors are thrown from here, outside libpng, as usual.
bool writePicture(const WriteStruct& write, RowSource& reader, png_timep time) {
    png_structp png = write.png();
    png_infop info = write.info();
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_set_IHDR(png, info, reader.width(), reader.height(), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, kCompressionLevel);
    if (time != nullptr) {
        png_set_tIME(png, info, time);
    }
    png_write_info(png, info);
    png_set_bgr(png);
    for (std::uint32_t y = 0; y < reader.height();) {
        const BmpRows strip = reader.rows(y);
        const std::uint32_t count = std::min(strip.count, reader.height() - y);
        png_write_rows(png, strip.rows, count);
        y += count;
    }
    png_write_end(png, info);
    return true;
}

}  // namespace

void encodePng(RowSource& reader, const std::optional<CaptureTime>& time,
               std::vector<std::uint8_t>& out) {
    checkPictureSize(reader, "PNG", kLimit);  // the claim, whatever rows the file holds
    if (reader.empty()) {
        return;
    }
    png_time pngTime{};
    std::optional<CalendarTime> utc;
    if (time) {
        utc = utcCalendarTime(*time);
    }
    if (utc) {
        pngTime = {static_cast<png_uint_16>(utc->year), static_cast<png_byte>(utc->month),
                   static_cast<png_byte>(utc->day),     static_cast<png_byte>(utc->hour),
                   static_cast<png_byte>(utc->minute),  static_cast<png_byte>(utc->second)};
    }
    WriteState state;
    state.out = &out;
    const WriteStruct write(state);
    if (!writePicture(write, reader, utc ? &pngTime : nullptr)) {
        // libpng tells its own allocation failures only by this message.
        if (state.outOfMemory || std::strcmp(state.message.data(), "Out of memory") == 0) {
            throw EOutOfMemory("Out of memory");
        }
        throw EInvalidGraphic("PNG error: " + std::string(state.message.data()));
    }
}

}  // namespace pelliwick
