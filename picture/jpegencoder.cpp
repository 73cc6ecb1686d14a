#include "picture/jpegencoder.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <string>

#include <jerror.h>

#include "base/exceptions.h"

namespace pelliwick {

namespace {

[[noreturn]] void outOfMemory() {
    throw EOutOfMemory("Out of memory");
}

}  // namespace

JpegEncoder::JpegEncoder() {
    m_cinfo.err = jpeg_std_error(&m_error.pub);
    m_error.pub.error_exit = errorExit;
    // Warnings pass silently; only errors end a conversion.
    m_error.pub.emit_message = [](j_common_ptr, int) {};
    m_error.pub.output_message = [](j_common_ptr) {};
    m_error.pub.format_message = [](j_common_ptr, char*) {};
    m_error.pub.reset_error_mgr = [](j_common_ptr cinfo) {
        cinfo->err->num_warnings = 0;
        cinfo->err->msg_code = 0;
    };
    if (setjmp(m_error.jump)) {
        jpeg_destroy_compress(&m_cinfo);
        outOfMemory();
    }
    jpeg_create_compress(&m_cinfo);

    m_destination.pub.init_destination = initDestination;
    m_destination.pub.empty_output_buffer = emptyOutputBuffer;
    m_destination.pub.term_destination = termDestination;
    m_cinfo.dest = &m_destination.pub;
}

JpegEncoder::~JpegEncoder() {
    jpeg_destroy_compress(&m_cinfo);
}

void JpegEncoder::encode(RowSource& reader, std::vector<std::uint8_t>& out, int quality,
                         std::span<const std::uint8_t> exif) {
    // libjpeg's own refusal of a size it cannot hold, for the size the header claims: a bitmap
    // that holds fewer rows than it claims is not let off.
    if (reader.width() > JPEG_MAX_DIMENSION || reader.claimedHeight() > JPEG_MAX_DIMENSION) {
        throw EJPEG(formatMessage("JPEG error #%d", std::to_string(JERR_IMAGE_TOO_BIG)));
    }
    if (reader.empty()) {
        return;
    }
    static constexpr std::uint8_t kExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
    std::vector<std::uint8_t> app1;
    if (!exif.empty()) {
        app1.assign(std::begin(kExifHeader), std::end(kExifHeader));
        app1.insert(app1.end(), exif.begin(), exif.end());
    }
    // Growing the buffer copies and faults in every page again; reserve what the picture is
    // likely to need, but never more than the file could fill, so a huge claim reserves little.
    const std::uint64_t pixels = static_cast<std::uint64_t>(reader.width()) * reader.height();
    out.reserve(out.size() +
                static_cast<std::size_t>(std::min(pixels / 2, reader.fileSize() / 2 + 65536)));
    m_destination.out = &out;
    m_destination.outOfMemory = false;
    bool done = false;
    try {
        done = compress(reader, quality, app1);
    } catch (...) {
        jpeg_abort_compress(&m_cinfo);
        m_destination.out = nullptr;
        throw;
    }
    m_destination.out = nullptr;
    if (!done) {
        const int code = m_error.pub.msg_code;
        jpeg_abort_compress(&m_cinfo);
        if (m_destination.outOfMemory || code == JERR_OUT_OF_MEMORY) {
            outOfMemory();
        }
        throw EJPEG(formatMessage("JPEG error #%d", std::to_string(code)));
    }
}

// The only frame that libjpeg longjmps back into. It holds no object with a destructor, so
// leaving it by longjmp skips nothing; errors of our own (the reader's) are thrown normally.
bool JpegEncoder::compress(RowSource& reader, int quality, std::span<const std::uint8_t> app1) {
    if (setjmp(m_error.jump)) {
        return false;
    }
    m_cinfo.image_width = reader.width();
    m_cinfo.image_height = reader.height();
    m_cinfo.input_components = 3;
    // Rows go in as the bitmap stores them, blue first; libjpeg's colour conversion of this
    // order gives the same file as red-first rows would.
    m_cinfo.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&m_cinfo);
    m_cinfo.dct_method = JDCT_FLOAT;
    jpeg_set_quality(&m_cinfo, quality, TRUE);
    jpeg_start_compress(&m_cinfo, TRUE);
    // Written here, after the JFIF APP0 segment, where EXIF readers look for it; libjpeg refuses
    // one longer than a segment holds.
    if (!app1.empty()) {
        jpeg_write_marker(&m_cinfo, JPEG_APP0 + 1, app1.data(), static_cast<unsigned>(app1.size()));
    }
    while (m_cinfo.next_scanline < m_cinfo.image_height) {
        m_rows = reader.rows(m_cinfo.next_scanline);
        jpeg_write_scanlines(&m_cinfo, m_rows.rows, m_rows.count);
    }
    jpeg_finish_compress(&m_cinfo);
    return true;
}

void JpegEncoder::errorExit(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

void JpegEncoder::initDestination(j_compress_ptr cinfo) {
    auto* destination = reinterpret_cast<Destination*>(cinfo->dest);
    destination->pub.next_output_byte = destination->buffer;
    destination->pub.free_in_buffer = kBufferSize;
}

boolean JpegEncoder::emptyOutputBuffer(j_compress_ptr cinfo) {
    append(cinfo, kBufferSize);
    initDestination(cinfo);
    return TRUE;
}

void JpegEncoder::termDestination(j_compress_ptr cinfo) {
    append(cinfo, kBufferSize - cinfo->dest->free_in_buffer);
}

// Called inside libjpeg: a failure must leave through the error manager, not as an exception.
void JpegEncoder::append(j_compress_ptr cinfo, std::size_t size) {
    auto* destination = reinterpret_cast<Destination*>(cinfo->dest);
    bool failed = false;
    try {
        destination->out->insert(destination->out->end(), destination->buffer,
                                 destination->buffer + size);
    } catch (const std::bad_alloc&) {
        failed = true;
    }
    if (failed) {
        destination->outOfMemory = true;
        ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    }
}

}  // namespace pelliwick
