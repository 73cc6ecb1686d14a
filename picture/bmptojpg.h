// TBmpToJpeg: turns one Windows bitmap or PNG file into one baseline JFIF JPEG file (quality 90,
// YCbCr 4:2:0, float DCT, libjpeg's defaults otherwise). Set BmpFile and JpegFile, call Convert.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "picture/pictureencoder.h"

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

    // Reads the bitmap at BmpFile and writes the JPEG at JpegFile. The JPEG is made whole and
    // flushed first, then put in the place of JpegFile at once with the permission bits and owner
    // of the file it replaces (os/replacementfile.h), so a failure or a kill leaves JpegFile
    // exactly as it was. Only a regular file there is replaced: a link, a folder, a device or
    // pipe, or the bitmap itself is refused with "Cannot create file %s".
    // Errors: EFCreateError "Cannot create file %s", EInvalidGraphic "Unknown picture file
    // extension (.%s)" / "Bitmap image is not valid" / "PNG image is not valid", EFOpenError
    // "Cannot open file %s" (also for a bitmap that another process holds open for writing),
    // EReadError "Stream read error", EJPEG "JPEG error #%d", EWriteError "Stream write error"
    // (also when the JPEG is in place but its folder could not be flushed), EOutOfMemory "Out of
    // memory".
    void Convert();

    // The JPEG that Convert would write for BmpFile, touching no file: empty for a 0-byte bitmap,
    // a picture of width or height 0 and the other known kinds. The errors of Convert's reading
    // side. The second form reads the file already open in `sourceFd` (BmpFile still gives the
    // kind by its extension and the name in messages).
    std::vector<std::uint8_t> encodeJpeg();
    std::vector<std::uint8_t> encodeJpeg(int sourceFd);
    // As encodeJpeg(sourceFd), in the format, quality and with the capture time of `options`
    // (see pictureencoder.h; its errors too). The default options give encodeJpeg's bytes.
    std::vector<std::uint8_t> encodePicture(int sourceFd, const EncodeOptions& options);

private:
    struct Encoder;
    enum class Kind { Bitmap, Png, Other };
    // The other known kinds are taken but never converted; EInvalidGraphic for the rest.
    Kind checkExtension() const;
    void encodeSource(int sourceFd, const EncodeOptions& options,
                      std::vector<std::uint8_t>& encoded);

    std::string m_bmpFile;
    std::string m_jpegFile;
    std::unique_ptr<Encoder> m_encoder;
};

}  // namespace pelliwick
