#include "picture/pictureconverter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/asciicase.h"
#include "base/exceptions.h"
#include "base/pathterms.h"
#include "os/fileidentity.h"
#include "os/fileops.h"
#include "os/filesystem.h"
#include "os/replacementfile.h"
#include "picture/bmpreader.h"
#include "picture/capturetime.h"
#include "picture/pngreader.h"

namespace pelliwick {

struct PictureConverter::Encoder {
    PictureEncoder picture;
};

namespace {

bool sameFile(const std::string& a, const std::string& b) {
    const std::optional<FileIdentity> first = identityAt(AT_FDCWD, resolvePath(a), true);
    const std::optional<FileIdentity> second = identityAt(AT_FDCWD, resolvePath(b), true);
    return first && second && first->sameFile(*second);
}

}  // namespace

PictureConverter::PictureConverter() : m_encoder(std::make_unique<Encoder>()) {}

PictureConverter::~PictureConverter() = default;

void PictureConverter::convertFile(const std::string& sourcePicture, const std::string& outputFile,
                                   const FileConversion& conversion) {
    m_systemError = 0;
    // Each failure keeps the system's reason it comes with, taken before anything else can
    // change errno.
    const auto failing = [this](auto error, int reason) {
        m_systemError = reason;
        return error;
    };
    // Replacing the output would take the source away when both name one file.
    if (sameFile(sourcePicture, outputFile)) {
        throw EFCreateError(formatMessage("Cannot create file %s", outputFile));
    }
    const auto cannotCreate = [&] {
        const int reason = errno;
        std::string message = formatMessage("Cannot create file %s", outputFile);
        if (reason == ELOOP) {
            message += ": a symbolic link stands there";
        }
        return failing(EFCreateError(message), reason == ELOOP ? 0 : reason);
    };
    // Only a file of our kind is replaced: writing to a link would write through it, and replacing
    // a device or pipe (as root, /dev/null) would do harm of its own.
    ReplacementFile output(resolvePath(outputFile));
    if (!output.valid()) {
        throw cannotCreate();
    }
    // Non-blocking, so that a pipe or device standing under a picture's name cannot hang us.
    const UniqueFd source(
        ::open(resolvePath(sourcePicture).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!source) {
        const int reason = errno;
        // A name of no known kind says so before it is looked for.
        kindOf(sourcePicture);
        throw failing(EFOpenError(formatMessage("Cannot open file %s", sourcePicture)), reason);
    }
    struct stat status {};
    if (::fstat(source.get(), &status) != 0) {
        throw failing(EFOpenError(formatMessage("Cannot open file %s", sourcePicture)), errno);
    }
    EncodeOptions options = conversion.encoding;
    options.captureTime.reset();
    if (conversion.timeInPicture) {
        options.captureTime =
            captureTimeOfLastWrite(static_cast<std::int64_t>(status.st_mtim.tv_sec));
    }
    const std::vector<std::uint8_t> encoded = encode(source.get(), sourcePicture, options);
    if (!output.write(encoded.data(), encoded.size()) ||
        !output.keepModificationTime(status.st_mtim)) {
        throw failing(EWriteError("Stream write error"), errno);
    }
    if (!output.replace()) {
        throw cannotCreate();
    }
    if (!output.flushFolder()) {
        throw failing(EWriteError("Stream write error"), errno);
    }
}

std::vector<std::uint8_t> PictureConverter::encodeJpeg(int sourceFd) {
    return encode(sourceFd, m_sourcePicture, EncodeOptions{});
}

std::vector<std::uint8_t> PictureConverter::encodePicture(int sourceFd,
                                                          const EncodeOptions& options) {
    return encode(sourceFd, m_sourcePicture, options);
}

std::vector<std::uint8_t> PictureConverter::encode(int sourceFd, const std::string& sourcePicture,
                                                   const EncodeOptions& options) {
    std::vector<std::uint8_t> encoded;
    try {
        encodeSource(sourceFd, sourcePicture, options, encoded);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory("Out of memory");
    }
    return encoded;
}

namespace {

// The width and height a PNG's header gives (0 × 0 when there is none): its first chunk, IHDR,
// holds them big-endian after the signature. The reader judges the rest.
std::pair<std::uint32_t, std::uint32_t> pngSize(int fd) {
    unsigned char header[24] = {};
    if (::pread(fd, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) {
        return {0, 0};
    }
    const auto be32 = [&](int at) {
        return (std::uint32_t{header[at]} << 24) | (std::uint32_t{header[at + 1]} << 16) |
               (std::uint32_t{header[at + 2]} << 8) | std::uint32_t{header[at + 3]};
    };
    return {be32(16), be32(20)};
}

}  // namespace

PictureConverter::Kind PictureConverter::kindOf(const std::string& sourcePicture) {
    std::string ext = extension(sourcePicture);
    if (!ext.empty()) {
        ext.erase(0, 1);
    }
    const std::string kind = lowerAscii(ext);
    if (kind == "bmp") {
        return Kind::Bitmap;
    }
    if (kind == "png") {
        return Kind::Png;
    }
    if (kind != "jpeg" && kind != "jpg" && kind != "ico" && kind != "wmf" && kind != "emf") {
        throw EInvalidGraphic(formatMessage("Unknown picture file extension (.%s)", ext));
    }
    return Kind::Other;
}

void PictureConverter::encodeSource(int sourceFd, const std::string& sourcePicture,
                                    const EncodeOptions& options,
                                    std::vector<std::uint8_t>& encoded) {
    const Kind kind = kindOf(sourcePicture);
    struct stat st {};
    // A bitmap that another process still holds open for writing is one the game is still
    // saving: reading it now would take half a picture, and the run would delete the whole one.
    if (fstat(sourceFd, &st) != 0 || !S_ISREG(st.st_mode) || heldOpenForWriting(sourceFd)) {
        throw EFOpenError(formatMessage("Cannot open file %s", sourcePicture));
    }
    // Pictures of the other known kinds are opened only to be dropped: their output stays empty.
    if (kind == Kind::Other || st.st_size == 0) {
        return;
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    // Admitted before its pixels are decoded, by the size it will be decoded at.
    const auto admitted = [&](std::uint32_t width, std::uint32_t height, bool png) {
        return m_budget == nullptr
                   ? MemoryBudget::Admission()
                   : m_budget->admit(estimatedPeakBytes(options.format, png, width, height), width,
                                     height);
    };
    if (kind == Kind::Png) {
        const auto [width, height] = pngSize(sourceFd);
        const MemoryBudget::Admission admission = admitted(width, height, true);
        PngReader reader(sourceFd, size);
        m_encoder->picture.encode(reader, options, encoded);
        return;
    }
    BmpReader reader(sourceFd, size);
    const MemoryBudget::Admission admission = admitted(reader.width(), reader.height(), false);
    m_encoder->picture.encode(reader, options, encoded);
}

}  // namespace pelliwick
