// BmpReader: reads a Windows bitmap from an open file and hands its picture out as 24-bit rows
// (blue, green, red), top row first, a strip at a time. Headers, masks and colour table are read
// when it is made; pixel rows are read from the file only as they are asked for, so a small file
// that claims a huge picture costs no more memory than a strip.
//
// Forms: OS/2 12-byte and Windows 40-byte-and-longer info headers; 1, 4, 8, 16, 24 and 32 bits
// per pixel; uncompressed, RLE8, RLE4 and bit fields; bottom-up and top-down. An uncompressed
// bitmap is never bigger than its file: it is the whole rows the file holds (bottom-up, the bottom
// ones; a partial row is left out), none when it holds none. Pixels a run-length stream leaves
// out read as zero. A 24-bit uncompressed bitmap whose data is exactly the unpadded size (as some
// games write them) is read with unpadded rows.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "os/uniquefd.h"

namespace pelliwick {

// A strip of rows ready for the encoder: `count` pointers to rows of width × 3 bytes.
struct BmpRows {
    std::uint8_t** rows = nullptr;
    std::uint32_t count = 0;
};

// What the JPEG encoder takes a picture from, whatever file it came in: 24-bit rows, blue first.
class RowSource {
public:
    virtual ~RowSource() = default;
    virtual std::uint32_t width() const = 0;
    virtual std::uint32_t height() const = 0;
    // The height the picture's header claims; the rows its file holds, height(), may be fewer.
    // A format's limits are the claim's to meet.
    virtual std::uint32_t claimedHeight() const { return height(); }
    bool empty() const { return width() == 0 || height() == 0; }
    // The size of the file the picture is read from, which bounds what its JPEG may need.
    virtual std::uint64_t fileSize() const = 0;
    // The rows from `first` (0 is the top row) on, at least one; valid until the next call.
    virtual BmpRows rows(std::uint32_t first) = 0;
    // The whole picture, three bytes a pixel blue first, rows unpadded, where the source holds it
    // so already (a picture handed over in memory); else nothing.
    virtual const std::uint8_t* wholeBgr() const { return nullptr; }
};

class BmpReader : public RowSource {
public:
    // Reads the headers of the bitmap in `fd`, a regular file of `fileSize` bytes (more than 0).
    // The reader does not own `fd`; it must stay open while rows are read.
    // Errors: EReadError "Stream read error" when the file ends inside the file header, info
    // header, masks or colour table, or cannot be read; EInvalidGraphic "Bitmap image is not
    // valid" without the "BM" signature, with planes other than 1, or for a form outside the
    // list above.
    BmpReader(int fd, std::uint64_t fileSize);

    std::uint32_t width() const override { return m_width; }
    std::uint32_t height() const override { return m_height; }
    std::uint32_t claimedHeight() const override { return m_claimedHeight; }
    std::uint64_t fileSize() const override { return m_fileSize; }

    // The picture rows from `first` (0 is the top row) on, at most one strip of them. The rows
    // stay valid until the next call. Ask only once the size is known to be encodable: the
    // buffers are sized by the width. Errors: EReadError when the file cannot be read,
    // std::bad_alloc.
    BmpRows rows(std::uint32_t first) override;

private:
    struct Channel {
        std::uint32_t mask = 0;
        unsigned shift = 0;
        unsigned bits = 0;
        std::array<std::uint8_t, 256> widen{};  // for channels of at most 8 bits
    };
    struct RowStart {
        std::uint32_t offset = 0;  // into m_packed; kNoStart when the stream never enters the row
        std::uint32_t x = 0;
    };

    // The header after the file header: OS/2's 12 bytes, or Windows' 40 and longer.
    struct InfoHeader {
        std::uint8_t bytes[52] = {};
        std::uint32_t size = 0;
        bool os2 = false;
        std::uint32_t colorsUsed = 0;
        std::uint32_t imageSize = 0;
    };
    // Each reads its part, sets what it found and returns the offset after it; notValid or
    // readError when the part is not there whole or says something impossible.
    InfoHeader readInfoHeader();
    std::uint64_t readMasks(const InfoHeader& header, std::uint64_t next);
    std::uint64_t readPalette(const InfoHeader& header, std::uint64_t next);
    void settleData(std::uint64_t dataOffset, std::uint32_t imageSize);
    void readExact(std::uint64_t offset, void* buffer, std::size_t size) const;
    std::size_t readAvailable(std::uint64_t offset, std::uint8_t* buffer, std::size_t size) const;
    void setChannel(Channel& channel, std::uint32_t mask);
    std::uint8_t channelValue(const Channel& channel, std::uint32_t pixel) const;
    std::uint32_t storageRow(std::uint32_t pictureRow) const;

    void prepareStrips();
    BmpRows uncompressedRows(std::uint32_t first);
    BmpRows runLengthRows(std::uint32_t first);
    void indexRunLength();
    void decodeRunLengthRow(std::uint32_t storedRow, std::uint8_t* indices) const;
    void convertRow(const std::uint8_t* stored, std::uint8_t* out) const;
    void indexedToBgr(const std::uint8_t* indices, std::uint8_t* out) const;

    int m_fd;
    std::uint64_t m_fileSize;
    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;         // the rows the file holds
    std::uint32_t m_claimedHeight = 0;  // the rows the header claims
    bool m_topDown = false;
    unsigned m_bitCount = 0;
    std::uint32_t m_compression = 0;
    std::array<std::array<std::uint8_t, 3>, 256>
        m_palette{};  // blue, green, red; zero past the table
    Channel m_red, m_green, m_blue;

    std::uint64_t m_dataOffset = 0;  // where the pixel data begins
    std::uint64_t m_dataBytes = 0;   // how many pixel bytes are taken from the file
    std::uint64_t m_stride = 0;      // bytes per stored row (uncompressed)

    // Strip buffers, made on the first call of rows().
    std::uint32_t m_stripRows = 0;
    std::vector<std::uint8_t> m_raw;  // stored rows as read
    std::vector<std::uint8_t> m_bgr;  // converted rows (not used for 24 bits)
    std::vector<std::uint8_t*> m_rowPointers;
    bool m_rawZero = false;  // m_raw holds only zeros

    // Run-length data: the packed stream and where each stored row's commands begin.
    std::vector<std::uint8_t> m_packed;
    std::vector<RowStart> m_rowStarts;
};

}  // namespace pelliwick
