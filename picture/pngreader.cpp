#include "picture/pngreader.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/exceptions.h"

namespace pelliwick {

namespace {

// JPEG's own limit; a wider or higher picture could never become a JPEG.
constexpr std::uint32_t kMaxSide = 65500;
// The picture is held whole while it is read, four bytes a pixel and then three: 2^27 pixels
// (16384 × 8192, a screenshot four times the size of 8K) take at most about 940 MB.
constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 27;
// Deflate packs at most about 1032 bytes into one; a picture whose stored rows would take more
// than its file could hold is refused before its memory is asked for.
constexpr std::uint64_t kMaxDeflateRatio = 1032;

[[noreturn]] void notValid() {
    throw EInvalidGraphic("PNG image is not valid");
}

[[noreturn]] void tooLarge(std::uint32_t width, std::uint32_t height) {
    throw EInvalidGraphic("PNG image is too large (" + std::to_string(width) + " × " +
                          std::to_string(height) + ")");
}

}  // namespace

PngReader::PngReader(int fd, std::uint64_t fileSize) : m_fd(fd), m_fileSize(fileSize) {
    m_png = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, errorExit,
                                   [](png_structp, png_const_charp) {});
    if (m_png == nullptr) {
        throw EOutOfMemory("Out of memory");
    }
    m_info = png_create_info_struct(m_png);
    if (m_info == nullptr) {
        png_destroy_read_struct(&m_png, nullptr, nullptr);
        throw EOutOfMemory("Out of memory");
    }
    png_set_read_fn(m_png, this, readData);
    // A constructor that throws runs no destructor; libpng's structures must go here then.
    try {
        decode();
    } catch (...) {
        png_destroy_read_struct(&m_png, &m_info, nullptr);
        throw;
    }
}

void PngReader::decode() {
    const auto fail = [&] {
        if (m_readFailed) {
            throw EReadError("Stream read error");
        }
        notValid();
    };
    if (!readHeader()) {
        fail();
    }
    if (m_width > kMaxSide || m_height > kMaxSide ||
        static_cast<std::uint64_t>(m_width) * m_height > kMaxPixels) {
        tooLarge(m_width, m_height);
    }
    // The rows as stored, each with its filter byte (interlacing adds one to each row of a pass).
    const std::uint64_t stored = (m_storedRowBytes + 8) * m_height;
    if (stored > m_fileSize * kMaxDeflateRatio + 65536) {
        notValid();
    }
    m_rgba.resize(static_cast<std::size_t>(m_width) * 4 * m_height);
    m_rgbaRows.resize(m_height);
    for (std::uint32_t y = 0; y < m_height; ++y) {
        m_rgbaRows[y] = m_rgba.data() + static_cast<std::size_t>(y) * m_width * 4;
    }
    if (!readPixels()) {
        fail();
    }
    // Alpha over black, rounded: c·a/255 never falls on a half, so +127 rounds it exactly.
    m_bgr.resize(static_cast<std::size_t>(m_width) * 3 * m_height);
    const std::size_t pixels = static_cast<std::size_t>(m_width) * m_height;
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint8_t* in = m_rgba.data() + i * 4;
        std::uint8_t* out = m_bgr.data() + i * 3;
        const unsigned alpha = in[3];
        out[0] = static_cast<std::uint8_t>((in[2] * alpha + 127) / 255);
        out[1] = static_cast<std::uint8_t>((in[1] * alpha + 127) / 255);
        out[2] = static_cast<std::uint8_t>((in[0] * alpha + 127) / 255);
    }
    std::vector<std::uint8_t>().swap(m_rgba);
    m_rowPointers.resize(m_height);
    for (std::uint32_t y = 0; y < m_height; ++y) {
        m_rowPointers[y] = m_bgr.data() + static_cast<std::size_t>(y) * m_width * 3;
    }
}

PngReader::~PngReader() {
    png_destroy_read_struct(&m_png, &m_info, nullptr);
}

BmpRows PngReader::rows(std::uint32_t first) {
    return {m_rowPointers.data() + first, m_height - first};
}

// libpng longjmps back into these two frames only; they hold no object with a destructor.
bool PngReader::readHeader() {
    if (setjmp(m_jump)) {
        return false;
    }
    png_read_info(m_png, m_info);
    m_storedRowBytes = png_get_rowbytes(m_png, m_info);
    png_set_expand(m_png);
    png_set_scale_16(m_png);
    png_set_gray_to_rgb(m_png);
    png_set_add_alpha(m_png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(m_png);
    png_read_update_info(m_png, m_info);
    m_width = png_get_image_width(m_png, m_info);
    m_height = png_get_image_height(m_png, m_info);
    return png_get_rowbytes(m_png, m_info) == static_cast<std::size_t>(m_width) * 4;
}

bool PngReader::readPixels() {
    if (setjmp(m_jump)) {
        return false;
    }
    png_read_image(m_png, m_rgbaRows.data());
    png_read_end(m_png, nullptr);
    return true;
}

void PngReader::readData(png_structp png, png_bytep data, std::size_t length) {
    auto* reader = static_cast<PngReader*>(png_get_io_ptr(png));
    std::size_t done = 0;
    while (done < length) {
        const ssize_t got = ::pread(reader->m_fd, data + done, length - done,
                                    static_cast<off_t>(reader->m_offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            reader->m_readFailed = true;
        }
        if (got <= 0) {
            png_error(png, "cut short");
        }
        done += static_cast<std::size_t>(got);
    }
    reader->m_offset += length;
}

void PngReader::errorExit(png_structp png, png_const_charp) {
    std::longjmp(static_cast<PngReader*>(png_get_error_ptr(png))->m_jump, 1);
}

}  // namespace pelliwick
