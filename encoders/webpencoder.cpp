/*
 * Turns the rows of a picture into a WebP file appended to a byte vector. Without metadata the
 * encoder writes straight into the caller's vector through a callback. With an Exif block the
 * encoded image goes into a temporary vector first, and the mux library then builds a new file
 * from the two. Library failures become exceptions on both paths, with running out of memory kept
 * apart from the rest.
 */
#include "encoders/webpencoder.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <memory>
#include <new>
#include <string>

#include "base/exceptions.h"
#include "picture/exifblock.h"
#include "picture/wholepicture.h"

namespace pelliwick {

namespace {

// libwebp's and cwebp's default, about 0.45 s for 1920 × 1080. Methods 5 and 6 buy size with
// quality at the same setting (6 at twice the time, and 1 dB less PSNR on the dark test frame);
// 0 to 3 save little time.
constexpr int kMethod = 4;

static_assert(WEBP_MAX_DIMENSION == 16383, "the limit of wholepicture.h is libwebp's");

[[noreturn]] void outOfMemory() {
    throw EOutOfMemory("Out of memory");
}

[[noreturn]] void failed(const std::string& what) {
    throw EInvalidGraphic("WebP error: " + what);
}

// Words for the errors that are not about memory; encodeBitstream sorts those out before it calls
// this. Codes without a text of their own are given by number.
std::string encodingError(WebPEncodingError error) {
    switch (error) {
        case VP8_ENC_ERROR_BAD_DIMENSION:
            return "the picture has a size WebP cannot hold";
        case VP8_ENC_ERROR_PARTITION0_OVERFLOW:
        case VP8_ENC_ERROR_PARTITION_OVERFLOW:
            return "a partition overflowed";
        case VP8_ENC_ERROR_FILE_TOO_BIG:
            return "the file would be larger than 4 GB";
        default:
            return "encoding failed (" + std::to_string(static_cast<int>(error)) + ")";
    }
}

// WebPPictureFree releases the pixel buffers the picture owns, not the struct itself, which is why
// the pointer may hold the address of a local variable. The same goes for WebPDataClear in
// DataDeleter.
struct PictureDeleter {
    void operator()(WebPPicture* picture) const { WebPPictureFree(picture); }
};
struct MuxDeleter {
    void operator()(WebPMux* mux) const { WebPMuxDelete(mux); }
};
struct DataDeleter {
    void operator()(WebPData* data) const { WebPDataClear(data); }
};

// Where libwebp writes the file: straight into a vector. It runs inside libwebp and must not
// throw; a failed write ends the encoding with VP8_ENC_ERROR_BAD_WRITE.
struct Writer {
    std::vector<std::uint8_t>* out = nullptr;
    // libwebp reports a failed write by the same code whatever its cause, so this flag carries the
    // real reason back to encodeBitstream.
    bool outOfMemory = false;

    // libwebp calls this repeatedly with successive pieces of the file; returning 0 makes it stop.
    static int write(const std::uint8_t* data, std::size_t size, const WebPPicture* picture) {
        auto* writer = static_cast<Writer*>(picture->custom_ptr);
        try {
            writer->out->insert(writer->out->end(), data, data + size);
            return 1;
        } catch (const std::bad_alloc&) {
            writer->outOfMemory = true;
            return 0;
        }
    }
};

void encodeBitstream(RowSource& reader, int quality, unsigned threads,
                     std::vector<std::uint8_t>& out) {
    WebPConfig config;
    if (!WebPConfigInit(&config)) {
        failed("the library does not match its headers");
    }
    config.quality = static_cast<float>(quality);
    config.method = kMethod;
    // thread_level is a switch, not a count: 2 threads or 16 both give 1.
    config.thread_level = threads > 1 ? 1 : 0;
    WebPPicture storage;
    if (!WebPPictureInit(&storage)) {
        failed("the library does not match its headers");
    }
    // The size must be set before the import, which allocates the picture's planes from it.
    storage.width = static_cast<int>(reader.width());
    storage.height = static_cast<int>(reader.height());
    const std::unique_ptr<WebPPicture, PictureDeleter> picture(&storage);
    {
        std::vector<std::uint8_t> read;
        const std::uint8_t* bgr = wholeBgrPicture(reader, read);
        // The import converts the pixels into the picture's own planes, so the gathered rows can
        // be freed at the end of this block, before encoding starts. The last argument is the
        // bytes from one row to the next: 5760 for a width of 1920.
        if (!WebPPictureImportBGR(picture.get(), bgr, storage.width * 3)) {
            outOfMemory();
        }
    }
    // Must outlive WebPEncode, which reaches it through custom_ptr.
    Writer writer{&out};
    picture->writer = Writer::write;
    picture->custom_ptr = &writer;
    if (!WebPEncode(&config, picture.get())) {
        if (writer.outOfMemory || picture->error_code == VP8_ENC_ERROR_OUT_OF_MEMORY ||
            picture->error_code == VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY) {
            outOfMemory();
        }
        failed(encodingError(picture->error_code));
    }
}

// The extended file: the bitstream's image with an EXIF chunk beside it.
void appendWithExif(const std::vector<std::uint8_t>& bitstream,
                    const std::vector<std::uint8_t>& exif, std::vector<std::uint8_t>& out) {
    const std::unique_ptr<WebPMux, MuxDeleter> mux(WebPMuxNew());
    if (!mux) {
        outOfMemory();
    }
    const WebPData image{bitstream.data(), bitstream.size()};
    const WebPData chunk{exif.data(), exif.size()};
    // The 0 tells the mux not to copy, here and for the chunk below, so both vectors must stay
    // alive and unchanged until the file is assembled. Each step runs only if the one before it
    // succeeded, and the first error is the one judged below.
    WebPMuxError error = WebPMuxSetImage(mux.get(), &image, 0);
    if (error == WEBP_MUX_OK) {
        error = WebPMuxSetChunk(mux.get(), "EXIF", &chunk, 0);
    }
    // Starts out zeroed so that its owner can clear it even when assembling never ran.
    // WebPMuxAssemble allocates the bytes, and the owner frees them on the throwing paths too.
    WebPData assembled{};
    const std::unique_ptr<WebPData, DataDeleter> owner(&assembled);
    if (error == WEBP_MUX_OK) {
        error = WebPMuxAssemble(mux.get(), &assembled);
    }
    if (error == WEBP_MUX_MEMORY_ERROR) {
        outOfMemory();
    }
    if (error != WEBP_MUX_OK) {
        failed("the EXIF chunk could not be added (" + std::to_string(static_cast<int>(error)) +
               ")");
    }
    out.insert(out.end(), assembled.bytes, assembled.bytes + assembled.size);
}

}  // namespace

// An empty Exif block is treated like a missing time: the plain file goes directly to `out`.
// Otherwise the image needs a vector of its own, because the mux takes it as one complete file,
// and `out` may already hold other bytes.
void encodeWebp(RowSource& reader, int quality, const std::optional<CaptureTime>& time,
                unsigned threads, std::vector<std::uint8_t>& out) {
    checkPictureSize(reader, OutputFormat::Webp);  // the claim, whatever rows the file holds
    if (reader.empty()) {
        return;
    }
    const std::vector<std::uint8_t> exif = time ? exifBlock(*time) : std::vector<std::uint8_t>{};
    if (exif.empty()) {
        encodeBitstream(reader, quality, threads, out);
        return;
    }
    std::vector<std::uint8_t> bitstream;
    encodeBitstream(reader, quality, threads, bitstream);
    appendWithExif(bitstream, exif, out);
}

}  // namespace pelliwick
