// JpegEncoder: drives libjpeg's compressor with the program's fixed settings (quality 90 with
// baseline forced, float DCT, libjpeg's defaults otherwise: YCbCr 4:2:0, standard Huffman tables,
// JFIF density 1:1). One compression object serves every picture the encoder is given; the
// library's errors leave its C frames by longjmp and are thrown as our own errors here.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <cstdio>  // jpeglib.h needs FILE and size_t declared before it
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

    // Encodes the reader's picture and appends the JPEG to `out`; an empty picture appends
    // nothing. Errors: EJPEG "JPEG error #%d" (libjpeg's message code; a width or height above
    // 65500 is one), EOutOfMemory, and the reader's errors. The encoder stays usable after any.
    void encode(RowSource& reader, std::vector<std::uint8_t>& out);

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

    bool compress(RowSource& reader);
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
