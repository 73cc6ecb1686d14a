// PictureConverter: turns a Windows bitmap or PNG into an output picture, keeping what one
// conversion sets up for the next. convertFile writes one picture file in the place of another,
// by default a baseline JFIF JPEG (quality 90, YCbCr 4:2:0, float DCT, libjpeg's defaults
// otherwise), with the source's last-write time; the conversion
// run encodes the screenshot it holds open (setSourcePicture, then encodeJpeg or encodePicture)
// and names the result itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "picture/memorybudget.h"
#include "picture/pictureencoder.h"

namespace pelliwick {

// What convertFile writes: the format, quality and threads of `encoding` (its capture time is
// ignored), with the source's last-write time inside too when `timeInPicture` is set, read in the
// local time of now as the conversion run reads it.
struct FileConversion {
    EncodeOptions encoding;
    bool timeInPicture = false;
};

class PictureConverter {
public:
    PictureConverter();
    ~PictureConverter();
    PictureConverter(const PictureConverter&) = delete;
    PictureConverter& operator=(const PictureConverter&) = delete;

    // Reads the picture at `sourcePicture` and writes it at `outputFile` as `conversion` says. The
    // result is made whole, given the source's last-write time and flushed first, then put in the
    // place of outputFile at once with the permission bits and owner of the file it replaces
    // (os/replacementfile.h), so a failure or a kill leaves outputFile exactly as it was, and the
    // result never shows another time. Only a regular file there is replaced: a link, a folder, a
    // device or pipe, or the source itself is refused with "Cannot create file %s".
    // Errors: EFCreateError "Cannot create file %s", EInvalidGraphic "Unknown picture file
    // extension (.%s)" / "Bitmap image is not valid" / "PNG image is not valid", EFOpenError
    // "Cannot open file %s" (also for a bitmap that another process holds open for writing),
    // EReadError "Stream read error", EJPEG "JPEG error #%d", EWriteError "Stream write error"
    // (also when the JPEG is in place but its folder could not be flushed), EOutOfMemory "Out of
    // memory"; those of encodePicture for the other formats. systemError() then tells the
    // system's reason, when there is one the message does not already say.
    void convertFile(const std::string& sourcePicture, const std::string& outputFile,
                     const FileConversion& conversion = {});
    // The errno behind convertFile's last failure (ENOENT for a missing source); 0 when there is
    // none.
    int systemError() const { return m_systemError; }

    // The picture file that encodeJpeg and encodePicture read through the descriptor they are
    // given: its extension gives its kind, and messages name it.
    void setSourcePicture(std::string path) { m_sourcePicture = std::move(path); }
    // The budget the pictures this converter decodes are admitted into (memorybudget.h), shared
    // with the converters beside it; none (the default) admits every picture at once.
    void setMemoryBudget(MemoryBudget* budget) { m_budget = budget; }
    // The JPEG that convertFile would write for the source picture, read from `sourceFd`, touching
    // no file: empty for a 0-byte file, a picture of width or height 0 and the other known kinds.
    // The errors of convertFile's reading side.
    std::vector<std::uint8_t> encodeJpeg(int sourceFd);
    // As encodeJpeg, in the format, quality and with the capture time of `options` (see
    // pictureencoder.h; its errors too). The default options give encodeJpeg's bytes.
    std::vector<std::uint8_t> encodePicture(int sourceFd, const EncodeOptions& options);

private:
    struct Encoder;
    enum class Kind { Bitmap, Png, Other };
    // The other known kinds are taken but never converted; EInvalidGraphic for the rest.
    static Kind kindOf(const std::string& sourcePicture);
    std::vector<std::uint8_t> encode(int sourceFd, const std::string& sourcePicture,
                                     const EncodeOptions& options);
    void encodeSource(int sourceFd, const std::string& sourcePicture, const EncodeOptions& options,
                      std::vector<std::uint8_t>& encoded);

    std::string m_sourcePicture;
    std::unique_ptr<Encoder> m_encoder;
    MemoryBudget* m_budget = nullptr;
    int m_systemError = 0;
};

}  // namespace pelliwick
