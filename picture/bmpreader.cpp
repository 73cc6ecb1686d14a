/*
 * Turns a bitmap in an open file into strips of 24-bit rows, top row first. The constructor does
 * the header work in a fixed order: info header, form check, masks, palette and data size, with
 * the offset where the next part begins handed from step to step. rows() sets up the strip buffers
 * on its first call and then takes one of two paths: stored rows are read and converted strip by
 * strip, while a run-length stream is loaded whole, indexed by row once and decoded a row at a
 * time. Both paths hand out pointers into buffers that the next call overwrites.
 */
#include "picture/bmpreader.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "base/exceptions.h"

namespace pelliwick {

namespace {

// Stands for no offset. The packed stream is kept shorter than this, so a real position in it, its
// end included, cannot equal the mark.
constexpr std::uint32_t kNoStart = std::numeric_limits<std::uint32_t>::max();
// Largest run-length stream kept in memory; offsets into it are 32-bit.
constexpr std::uint64_t kMaxPackedBytes = kNoStart - 1;
// Bytes of stored rows read at a time: large enough for few reads, small enough to stay cheap.
constexpr std::uint64_t kStripBytes = 256 * 1024;

constexpr std::uint32_t kNone = 0;
constexpr std::uint32_t kRle8 = 1;
constexpr std::uint32_t kRle4 = 2;
constexpr std::uint32_t kBitFields = 3;

[[noreturn]] void readError() {
    throw EReadError("Stream read error");
}
[[noreturn]] void notValid() {
    throw EInvalidGraphic("Bitmap image is not valid");
}

std::uint16_t le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

bool validForm(unsigned bitCount, std::uint32_t compression) {
    switch (compression) {
        case kNone:
            return bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 ||
                   bitCount == 24 || bitCount == 32;
        case kRle8:
            return bitCount == 8;
        case kRle4:
            return bitCount == 4;
        case kBitFields:
            return bitCount == 16 || bitCount == 32;
        default:
            return false;
    }
}

}  // namespace

BmpReader::BmpReader(int fd, std::uint64_t fileSize) : m_fd(fd), m_fileSize(fileSize) {
    std::uint8_t fileHeader[14];
    readExact(0, fileHeader, sizeof fileHeader);
    if (le16(fileHeader) != 0x4D42) {
        notValid();
    }
    const InfoHeader header = readInfoHeader();
    if (!validForm(m_bitCount, m_compression)) {
        notValid();
    }
    std::uint64_t next = 14 + static_cast<std::uint64_t>(header.size);
    next = readMasks(header, next);
    next = readPalette(header, next);
    settleData(next, header.imageSize);
}

BmpReader::InfoHeader BmpReader::readInfoHeader() {
    InfoHeader header;
    readExact(14, header.bytes, 4);
    header.size = le32(header.bytes);
    const std::uint8_t* info = header.bytes;
    // The 12-byte header has 16-bit sizes and no compression, image size or colour count, so those
    // keep their zero defaults: uncompressed, size not stated, full palette.
    if (header.size == 12) {
        header.os2 = true;
        readExact(18, header.bytes + 4, 8);
        m_width = le16(info + 4);
        m_height = le16(info + 6);
        if (le16(info + 8) != 1) {
            notValid();
        }
        m_bitCount = le16(info + 10);
        return header;
    }
    if (header.size < 40) {
        notValid();
    }
    // A longer header is read whole; only its leading fields (and masks) mean anything here.
    if (14 + static_cast<std::uint64_t>(header.size) > m_fileSize) {
        readError();
    }
    // The first 4 bytes are there already. This brings the header to 40 bytes, or to 52 when it is
    // long enough to hold the three masks, which is all `bytes` has room for.
    readExact(18, header.bytes + 4, header.size >= 52 ? 48 : 36);
    const auto width = static_cast<std::int32_t>(le32(info + 4));
    const auto height = static_cast<std::int32_t>(le32(info + 8));
    if (le16(info + 12) != 1) {
        notValid();
    }
    if (width < 0) {
        notValid();
    }
    m_width = static_cast<std::uint32_t>(width);
    m_topDown = height < 0;
    // Negating in 64 bits keeps the most negative height meaningful (and too tall to encode).
    m_height = static_cast<std::uint32_t>(std::abs(static_cast<std::int64_t>(height)));
    m_bitCount = le16(info + 14);
    m_compression = le32(info + 16);
    header.imageSize = le32(info + 20);
    header.colorsUsed = le32(info + 32);
    return header;
}

std::uint64_t BmpReader::readMasks(const InfoHeader& header, std::uint64_t next) {
    if (m_compression == kBitFields) {
        std::uint8_t masks[12];
        // From 52 bytes on, the header itself holds the masks at offset 40. A shorter one has them
        // right behind it, and the offset must then move on by 12, or the palette would be read
        // from the masks.
        if (header.size >= 52) {
            std::memcpy(masks, header.bytes + 40, sizeof masks);
        } else {
            readExact(next, masks, sizeof masks);
            next += sizeof masks;
        }
        setChannel(m_red, le32(masks));
        setChannel(m_green, le32(masks + 4));
        setChannel(m_blue, le32(masks + 8));
    } else if (m_bitCount == 16) {
        setChannel(m_red, 0x7C00);
        setChannel(m_green, 0x03E0);
        setChannel(m_blue, 0x001F);
    }
    return next;
}

std::uint64_t BmpReader::readPalette(const InfoHeader& header, std::uint64_t next) {
    std::uint32_t entries = header.colorsUsed;
    // A count of zero means the full table for the depth, 16 entries at 4 bits. Deeper pictures
    // have none by default, but one that is stated is still read, so that `next` passes it.
    if (entries == 0 && m_bitCount <= 8) {
        entries = 1u << m_bitCount;
    }
    // Must come before the read: `table` and m_palette have room for 256 entries.
    if (entries > 256) {
        notValid();
    }
    if (entries > 0) {
        const std::size_t entrySize = header.os2 ? 3 : 4;
        std::uint8_t table[256 * 4];
        readExact(next, table, entries * entrySize);
        next += entries * entrySize;
        for (std::uint32_t i = 0; i < entries; ++i) {
            std::memcpy(m_palette[i].data(), table + i * entrySize, 3);
        }
    }
    return next;
}

void BmpReader::settleData(std::uint64_t dataOffset, std::uint32_t imageSize) {
    m_claimedHeight = m_height;
    m_dataOffset = dataOffset;
    m_dataBytes = m_fileSize > m_dataOffset ? m_fileSize - m_dataOffset : 0;
    if (imageSize != 0) {
        m_dataBytes = std::min<std::uint64_t>(m_dataBytes, imageSize);
    }
    // Run-length data has no fixed row size, so m_stride stays 0 and m_height stays as claimed. An
    // empty picture has to leave here too, as the divisions below need a width above 0.
    if (empty() || m_compression == kRle8 || m_compression == kRle4) {
        return;
    }
    // Rounds a row up to whole 4-byte units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 is
    // 4, so 16 bytes.
    m_stride = (static_cast<std::uint64_t>(m_width) * m_bitCount + 31) / 32 * 4;
    const std::uint64_t unpadded = static_cast<std::uint64_t>(m_width) * 3;
    // With 5 pixels and 2 rows, 30 bytes of data are exactly 2 × 15 and so are taken as unpadded,
    // where padded rows would need 32. Both tests are needed: the remainder rules out 31 bytes,
    // which also divide to 2.
    if (m_bitCount == 24 && unpadded != m_stride && m_dataBytes % unpadded == 0 &&
        m_dataBytes / unpadded == m_height) {
        m_stride = unpadded;
    }
    if (m_height <= std::numeric_limits<std::uint64_t>::max() / m_stride) {
        m_dataBytes = std::min(m_dataBytes, m_stride * m_height);
    }
    // No picture bigger than its file: one cut short, or whose image-size field says less, is the
    // whole rows it holds (bottom-up, the bottom ones), and nothing when it holds none. Rows it
    // lacks were never written; made up as black they would cost the memory of the header's claim.
    const std::uint64_t held = m_dataBytes / m_stride;
    // 40 bytes at a stride of 16 hold 2 whole rows, so a claimed height of 4 becomes 2.
    // uncompressedRows() counts from the lowered value, which makes stored row 1 the top of a
    // bottom-up picture.
    if (held < m_height) {
        m_height = static_cast<std::uint32_t>(held);
    }
}

void BmpReader::readExact(std::uint64_t offset, void* buffer, std::size_t size) const {
    if (offset > m_fileSize || m_fileSize - offset < size) {
        readError();
    }
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got =
            ::pread(m_fd, out + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // pread may return fewer bytes than asked for, so the loop goes on. 0 means the file ended
        // sooner than m_fileSize says, which is an error here, unlike in readAvailable().
        if (got <= 0) {
            readError();
        }
        done += static_cast<std::size_t>(got);
    }
}

// Reads pixel bytes [offset, offset + size) of the data, as far as the data goes; returns the
// number of bytes read.
std::size_t BmpReader::readAvailable(std::uint64_t offset, std::uint8_t* buffer,
                                     std::size_t size) const {
    if (offset >= m_dataBytes) {
        return 0;
    }
    const auto wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(size, m_dataBytes - offset));
    std::size_t done = 0;
    while (done < wanted) {
        const ssize_t got = ::pread(m_fd, buffer + done, wanted - done,
                                    static_cast<off_t>(m_dataOffset + offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            readError();
        }
        if (got == 0) {
            break;  // the file shrank under us: the rest reads as zero
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

void BmpReader::setChannel(Channel& channel, std::uint32_t mask) {
    channel.mask = mask;
    // An empty mask has no lowest bit to shift to; the channel then reads as 0 in channelValue().
    if (mask == 0) {
        return;
    }
    channel.shift = static_cast<unsigned>(std::countr_zero(mask));
    // For 0x03E0 the shift is 5 and the width 5. The width runs from the lowest to the highest set
    // bit, so a gap inside the mask counts too.
    channel.bits = static_cast<unsigned>(std::bit_width(mask >> channel.shift));
    if (channel.bits <= 8) {
        const unsigned max = (1u << channel.bits) - 1;
        for (unsigned v = 0; v <= max; ++v) {
            // Scales to 0..255 with rounding: with 5 bits max is 31, and 16 gives (4080 + 15) / 31
            // = 132, while 31 gives 255.
            channel.widen[v] = static_cast<std::uint8_t>((v * 255 + max / 2) / max);
        }
    }
}

std::uint8_t BmpReader::channelValue(const Channel& channel, std::uint32_t pixel) const {
    if (channel.mask == 0) {
        return 0;
    }
    const std::uint32_t v = (pixel & channel.mask) >> channel.shift;
    return channel.bits > 8 ? static_cast<std::uint8_t>(v >> (channel.bits - 8)) : channel.widen[v];
}

std::uint32_t BmpReader::storageRow(std::uint32_t pictureRow) const {
    return m_topDown ? pictureRow : m_height - 1 - pictureRow;
}

void BmpReader::prepareStrips() {
    const std::uint64_t outStride = static_cast<std::uint64_t>(m_width) * 3;
    const bool runLength = m_compression == kRle8 || m_compression == kRle4;
    // The strip is sized by the larger of the stored row and the converted one. At 1 bit and 1000
    // pixels that is 3000 bytes against 128, giving 87 rows a strip.
    const std::uint64_t rowBytes = std::max(runLength ? outStride : m_stride, outStride);
    m_stripRows =
        static_cast<std::uint32_t>(std::clamp<std::uint64_t>(kStripBytes / rowBytes, 1, m_height));
    if (runLength) {
        indexRunLength();
        m_raw.resize(m_width);
    } else {
        m_raw.resize(m_stripRows * m_stride);
        m_rawZero = true;
    }
    if (m_bitCount != 24) {
        m_bgr.resize(m_stripRows * outStride);
    }
    // Comes last because rows() takes an empty m_rowPointers to mean that the strips are not
    // prepared; if an allocation above throws, the next call starts over.
    m_rowPointers.resize(m_stripRows);
}

BmpRows BmpReader::rows(std::uint32_t first) {
    // Comes before prepareStrips(), whose clamp needs a height of at least 1 and whose division
    // needs a width above 0.
    if (empty() || first >= m_height) {
        return {};
    }
    if (m_rowPointers.empty()) {
        prepareStrips();
    }
    if (m_compression == kRle8 || m_compression == kRle4) {
        return runLengthRows(first);
    }
    return uncompressedRows(first);
}

BmpRows BmpReader::uncompressedRows(std::uint32_t first) {
    const std::uint32_t count = std::min(m_stripRows, m_height - first);
    // The stored rows of this strip are contiguous in the file; bottom-up they come in reverse.
    const std::uint32_t firstStored = m_topDown ? first : m_height - first - count;
    // Of 10 bottom-up rows with 4 to a strip, first = 0 reads stored rows 6 to 9, and first = 8
    // reads the remaining 0 and 1.
    const std::size_t length = count * m_stride;
    const std::size_t got = readAvailable(firstStored * m_stride, m_raw.data(), length);
    // Bytes that were not delivered must not show pixels of the strip before. The clearing is
    // spared when nothing was read into a buffer already zero.
    if (got < length && !(m_rawZero && got == 0)) {
        std::memset(m_raw.data() + got, 0, length - got);
    }
    m_rawZero = got == 0;

    const std::size_t outStride = static_cast<std::size_t>(m_width) * 3;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t* stored = m_raw.data() + (m_topDown ? i : count - 1 - i) * m_stride;
        if (m_bitCount == 24) {
            m_rowPointers[i] = stored;
        } else {
            std::uint8_t* out = m_bgr.data() + i * outStride;
            convertRow(stored, out);
            m_rowPointers[i] = out;
        }
    }
    return {m_rowPointers.data(), count};
}

void BmpReader::convertRow(const std::uint8_t* stored, std::uint8_t* out) const {
    const std::uint32_t w = m_width;
    switch (m_bitCount) {
        case 1:
        case 4:
        case 8: {
            for (std::uint32_t x = 0; x < w; ++x) {
                unsigned index;
                if (m_bitCount == 1) {
                    index = (stored[x >> 3] >> (7 - (x & 7))) & 1u;
                } else if (m_bitCount == 4) {
                    index = (stored[x >> 1] >> ((x & 1) ? 0 : 4)) & 15u;
                } else {
                    index = stored[x];
                }
                // An index is at most 255, so it stays inside m_palette even when the file's table
                // is shorter; entries past that table are black.
                std::memcpy(out + x * 3, m_palette[index].data(), 3);
            }
            break;
        }
        case 16:
            for (std::uint32_t x = 0; x < w; ++x) {
                const std::uint32_t pixel = le16(stored + x * 2);
                out[x * 3] = channelValue(m_blue, pixel);
                out[x * 3 + 1] = channelValue(m_green, pixel);
                out[x * 3 + 2] = channelValue(m_red, pixel);
            }
            break;
        case 32:
            if (m_compression == kNone) {
                for (std::uint32_t x = 0; x < w; ++x) {
                    std::memcpy(out + x * 3, stored + x * 4, 3);
                }
            } else {
                for (std::uint32_t x = 0; x < w; ++x) {
                    const std::uint32_t pixel = le32(stored + x * 4);
                    out[x * 3] = channelValue(m_blue, pixel);
                    out[x * 3 + 1] = channelValue(m_green, pixel);
                    out[x * 3 + 2] = channelValue(m_red, pixel);
                }
            }
            break;
        default:
            break;
    }
}

void BmpReader::indexedToBgr(const std::uint8_t* indices, std::uint8_t* out) const {
    for (std::uint32_t x = 0; x < m_width; ++x) {
        std::memcpy(out + x * 3, m_palette[indices[x]].data(), 3);
    }
}

// Walks the run-length stream once and notes, for each stored row, where its commands begin.
// Rows only ever move forward in the stream, so each row is decoded later on its own, in
// whatever order the encoder needs. Runs past the row's end are clipped; the stream only changes
// rows by end-of-line, a delta, or its end.
void BmpReader::indexRunLength() {
    const std::uint64_t bytes = std::min(m_dataBytes, kMaxPackedBytes);
    m_packed.resize(static_cast<std::size_t>(bytes));
    m_packed.resize(readAvailable(0, m_packed.data(), m_packed.size()));
    // Rows that a delta jumps over, or that come after the stream's end, keep this mark and decode
    // to zeros.
    m_rowStarts.assign(m_height, RowStart{kNoStart, 0});

    const bool rle8 = m_compression == kRle8;
    const std::size_t size = m_packed.size();
    const std::uint8_t* p = m_packed.data();
    std::size_t pos = 0;
    std::uint64_t x = 0;
    std::uint32_t y = 0;
    bool entered = false;
    while (y < m_height) {
        if (!entered) {
            // x is noted too because a delta keeps its column: from row 0 at x = 5, a delta of 3
            // across and 2 down enters row 2 at x = 8 and leaves row 1 without a start.
            m_rowStarts[y] = {static_cast<std::uint32_t>(pos), static_cast<std::uint32_t>(x)};
            entered = true;
        }
        if (size - pos < 2) {
            break;
        }
        const std::uint8_t count = p[pos];
        const std::uint8_t code = p[pos + 1];
        pos += 2;
        if (count > 0) {
            x = std::min<std::uint64_t>(x + count, m_width);
        } else if (code == 0) {
            x = 0;
            ++y;
            entered = false;
        } else if (code == 1) {
            break;
        } else if (code == 2) {
            if (size - pos < 2) {
                break;
            }
            x = std::min<std::uint64_t>(x + p[pos], m_width);
            const std::uint8_t dy = p[pos + 1];
            pos += 2;
            // A delta of no rows stays in the same row, whose start must not be noted again.
            if (dy > 0) {
                y = static_cast<std::uint32_t>(
                    std::min<std::uint64_t>(static_cast<std::uint64_t>(y) + dy, m_height));
                entered = false;
            }
        } else {
            // A literal run of `code` pixels takes a byte each in RLE8 and half a byte in RLE4,
            // and is padded to an even length: 5 pixels of RLE4 are 3 bytes, padded to 4.
            const std::size_t stored = rle8 ? code : (code + 1u) / 2;
            const std::size_t padded = (stored + 1) & ~std::size_t{1};
            if (size - pos < padded) {
                break;
            }
            pos += padded;
            x = std::min<std::uint64_t>(x + code, m_width);
        }
    }
}

void BmpReader::decodeRunLengthRow(std::uint32_t storedRow, std::uint8_t* indices) const {
    // Pixels that the commands skip or never reach keep index 0, so they take the colour of the
    // first palette entry.
    std::memset(indices, 0, m_width);
    const RowStart start = m_rowStarts[storedRow];
    if (start.offset == kNoStart) {
        return;
    }
    const bool rle8 = m_compression == kRle8;
    const std::size_t size = m_packed.size();
    const std::uint8_t* p = m_packed.data();
    std::size_t pos = start.offset;
    std::uint32_t x = start.x;
    auto put = [&](unsigned index) {
        if (x < m_width) {
            indices[x++] = static_cast<std::uint8_t>(index);
        }
    };
    while (size - pos >= 2) {
        const std::uint8_t count = p[pos];
        const std::uint8_t code = p[pos + 1];
        pos += 2;
        if (count > 0) {
            for (unsigned i = 0; i < count && x < m_width; ++i) {
                // In RLE4 the two halves of `code` alternate, the high one first: a count of 5
                // with 0x12 gives 1, 2, 1, 2, 1.
                put(rle8 ? code : ((i & 1) ? code & 15u : code >> 4));
            }
        } else if (code == 0 || code == 1) {
            return;
        } else if (code == 2) {
            // A delta with a row step leaves this row; the column it moves to was noted with the
            // start of the row it enters.
            if (size - pos < 2 || p[pos + 1] > 0) {
                return;
            }
            x = static_cast<std::uint32_t>(std::min<std::uint64_t>(x + p[pos], m_width));
            pos += 2;
        } else {
            const std::size_t stored = rle8 ? code : (code + 1u) / 2;
            const std::size_t padded = (stored + 1) & ~std::size_t{1};
            if (size - pos < padded) {
                return;
            }
            for (unsigned i = 0; i < code && x < m_width; ++i) {
                const std::uint8_t byte = p[pos + (rle8 ? i : i / 2)];
                put(rle8 ? byte : ((i & 1) ? byte & 15u : byte >> 4));
            }
            // Moves by the full padded length even when the run was clipped at the row's edge, so
            // that the next command is read from its own first byte.
            pos += padded;
        }
    }
}

BmpRows BmpReader::runLengthRows(std::uint32_t first) {
    const std::uint32_t count = std::min(m_stripRows, m_height - first);
    const std::size_t outStride = static_cast<std::size_t>(m_width) * 3;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t* out = m_bgr.data() + i * outStride;
        // m_raw is a scratch row of indices here, overwritten on each turn; the strip itself is
        // gathered in m_bgr.
        decodeRunLengthRow(storageRow(first + i), m_raw.data());
        indexedToBgr(m_raw.data(), out);
        m_rowPointers[i] = out;
    }
    return {m_rowPointers.data(), count};
}

}  // namespace pelliwick
