// TBmpToJpeg: turns one Windows bitmap file into one baseline JFIF JPEG file (quality 90,
// YCbCr 4:2:0, float DCT, libjpeg's defaults otherwise). Set BmpFile and JpegFile, call Convert.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pelliwick {

class TBmpToJpeg {
public:
    TBmpToJpeg();
    ~TBmpToJpeg();
    TBmpToJpeg(const TBmpToJpeg&) = delete;
    TBmpToJpeg& operator=(const TBmpToJpeg&) = delete;

    const std::string& BmpFile() const { return m_bmpFile; }
    void setBmpFile(std::string path) { m_bmpFile = std::move(path); }
    const std::string& JpegFile() const { return m_jpegFile; }
    void setJpegFile(std::string path) { m_jpegFile = std::move(path); }

    // Reads the bitmap at BmpFile and writes the JPEG at JpegFile. A file or link already at
    // JpegFile is deleted first, unless it is the bitmap itself (a device or pipe there is
    // written to, never deleted). Errors: EFCreateError "Cannot create file %s" (nothing
    // created; also when JpegFile names the bitmap itself), EInvalidGraphic "Unknown picture file
    // extension (.%s)" / "Bitmap image is not valid", EFOpenError "Cannot open file %s"
    // (also for a bitmap that another process holds open for writing),
    // EReadError "Stream read error", EJPEG "JPEG error #%d", EWriteError "Stream write error",
    // EOutOfMemory "Out of memory". On any error the output file this call created is removed
    // again; a file it did not create is never removed. Where the file system has unnamed files,
    // the JPEG gets its name only once it is whole, so a kill midway leaves nothing at JpegFile.
    void Convert();

private:
    struct Encoder;
    // Loads BmpFile by its extension and encodes a bitmap into `jpeg`; other known kinds give
    // nothing.
    void encodeSource(std::vector<std::uint8_t>& jpeg);

    std::string m_bmpFile;
    std::string m_jpegFile;
    std::unique_ptr<Encoder> m_encoder;
};

}  // namespace pelliwick
