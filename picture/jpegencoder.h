// JpegEncoder: drives libjpeg's compressor with the program's settings (a quality, 90 unless
// told otherwise, with baseline forced, float DCT, libjpeg's defaults otherwise: YCbCr 4:2:0,
// standard Huffman tables, JFIF density 1:1), which give byte for byte what
// `cjpeg -quality Q -dct float` gives. An EXIF block, when given, goes into an APP1 segment right
// after the JFIF APP0 one. One compression object serves every picture the encoder is given; the
// library's errors leave its C frames by longjmp and are thrown as our own errors here.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <cstdio>  // jpeglib.h needs FILE and size_t declared before it
#include <span>
#include <vector>

#include <jpeglib.h>

#include "picture/bmpreader.h"

namespace pelliwick {

class JpegEncoder {
public:
    // Errors: EOutOfMemory when libjpeg cannot make its compression object.
    JpegEncoder();
    ~JpegEncoder();
    JpegEncoder(const JpegEncoder&) = delete;
    JpegEncoder& operator=(const JpegEncoder&) = delete;

    static constexpr int kDefaultQuality = 90;

    // Encodes the reader's picture at `quality` (1 to 100) and appends the JPEG to `out`; an empty
    // picture appends nothing. `exif` is a TIFF structure (see exifblock.h) of at most 65527
    // bytes, or empty for none. Errors: EJPEG "JPEG error #%d" (libjpeg's message code; a width or
    // height above 65500 is one), EOutOfMemory, and the reader's errors. The encoder stays usable
    // after any.
    void encode(RowSource& reader, std::vector<std::uint8_t>& out, int quality = kDefaultQuality,
                std::span<const std::uint8_t> exif = {});

private:
    static constexpr std::size_t kBufferSize = 4096;

    struct ErrorManager {
        jpeg_error_mgr pub;
        std::jmp_buf jump;
    };
    struct Destination {
        jpeg_destination_mgr pub;
        std::vector<std::uint8_t>* out = nullptr;
        bool outOfMemory = false;
        JOCTET buffer[kBufferSize];
    };

    bool compress(RowSource& reader, int quality, std::span<const std::uint8_t> app1);
    static void errorExit(j_common_ptr cinfo);
    static void initDestination(j_compress_ptr cinfo);
    static boolean emptyOutputBuffer(j_compress_ptr cinfo);
    static void termDestination(j_compress_ptr cinfo);
    static void append(j_compress_ptr cinfo, std::size_t size);

    ErrorManager m_error{};
    Destination m_destination{};
    jpeg_compress_struct m_cinfo{};
    BmpRows m_rows{};
};

}  // namespace pelliwick
