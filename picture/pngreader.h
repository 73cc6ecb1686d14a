// PngReader: reads a PNG from an open file with libpng and hands its picture out as 24-bit rows
// (blue, green, red), as a bitmap's would be: palette and grey become RGB, 16-bit channels are
// rounded to 8 bits, and alpha is dropped over black. Interlaced pictures are read whole first, so
// the picture is held in memory once, decoded.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <vector>

#include <png.h>

#include "picture/bmpreader.h"

namespace pelliwick {

class PngReader : public RowSource {
public:
    // Reads the PNG in `fd`, a regular file of `fileSize` bytes (more than 0), whole. The reader
    // does not own `fd`. Errors: EInvalidGraphic "PNG image is not valid" for a file that libpng
    // refuses (a bad signature, chunk or checksum, a file cut short) or that claims rows its data
    // could not hold; EInvalidGraphic "PNG image is too large (W × H)" for a picture wider or
    // higher than 65500 (JPEG's limit) or of more than 2^27 pixels (the memory it would take);
    // EReadError "Stream read error" when the file cannot be read; EOutOfMemory.
    PngReader(int fd, std::uint64_t fileSize);
    ~PngReader() override;
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;

    std::uint32_t width() const override { return m_width; }
    std::uint32_t height() const override { return m_height; }
    std::uint64_t fileSize() const override { return m_fileSize; }
    BmpRows rows(std::uint32_t first) override;

private:
    void decode();
    bool readHeader();
    bool readPixels();
    static void readData(png_structp png, png_bytep data, std::size_t length);
    static void errorExit(png_structp png, png_const_charp message);

    int m_fd;
    std::uint64_t m_fileSize;
    std::uint64_t m_offset = 0;
    bool m_readFailed = false;
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
    std::jmp_buf m_jump;
    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    std::uint64_t m_storedRowBytes = 0;  // a row as the file stores it, before any expansion
    std::vector<std::uint8_t> m_rgba;    // as decoded, four bytes a pixel
    std::vector<png_bytep> m_rgbaRows;
    std::vector<std::uint8_t> m_bgr;  // the picture as handed out
    std::vector<std::uint8_t*> m_rowPointers;
};

}  // namespace pelliwick
