#include "convert/bmptojpg.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <vector>

#include "convert/bmpreader.h"
#include "convert/jpegencoder.h"
#include "platform/exceptions.h"
#include "platform/filesystem.h"
#include "platform/pathterms.h"

namespace pelliwick {

struct TBmpToJpeg::Encoder {
    JpegEncoder jpeg;
};

namespace {

std::string lowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    return stat(resolvePath(a).c_str(), &sa) == 0 && stat(resolvePath(b).c_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The output file while Convert runs. Knows whether this call created it, so that a failed
// conversion removes only a file of its own making.
class OutputFile {
public:
    explicit OutputFile(const std::string& name) : m_path(resolvePath(name)) {
        m_fd = UniqueFd(::open(m_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        m_created = static_cast<bool>(m_fd);
        if (!m_fd && errno == EEXIST) {
            // Still there after the deletion (it could not be removed): take it over as it is.
            m_fd = UniqueFd(::open(m_path.c_str(), O_RDWR | O_TRUNC | O_CLOEXEC | O_NONBLOCK));
        }
        if (!m_fd) {
            throw EFCreateError(formatMessage("Cannot create file %s", name));
        }
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() { discard(); }

    // One write of the whole buffer, then close. Errors: EWriteError "Stream write error".
    void writeAndClose(const std::vector<std::uint8_t>& data) {
        if (!data.empty()) {
            ssize_t written;
            do {
                written = ::write(m_fd.get(), data.data(), data.size());
            } while (written < 0 && errno == EINTR);
            if (written < 0 || static_cast<std::size_t>(written) != data.size()) {
                throw EWriteError("Stream write error");
            }
        }
        if (!m_fd.reset()) {
            throw EWriteError("Stream write error");
        }
        m_created = false;
    }

    // Closes the file and, when this call created it and it is still the one at the path,
    // removes it.
    void discard() noexcept {
        if (!m_fd) {
            return;
        }
        struct stat ours {};
        struct stat there {};
        const bool remove = m_created && fstat(m_fd.get(), &ours) == 0 &&
                            lstat(m_path.c_str(), &there) == 0 && ours.st_dev == there.st_dev &&
                            ours.st_ino == there.st_ino;
        m_fd.reset();
        if (remove) {
            ::unlink(m_path.c_str());
        }
    }

private:
    std::string m_path;
    UniqueFd m_fd;
    bool m_created = false;
};

}  // namespace

TBmpToJpeg::TBmpToJpeg() : m_encoder(std::make_unique<Encoder>()) {}

TBmpToJpeg::~TBmpToJpeg() = default;

void TBmpToJpeg::Convert() {
    // Deleting the output first would destroy the source when both name one file.
    if (sameFile(m_bmpFile, m_jpegFile)) {
        throw EFCreateError(formatMessage("Cannot create file %s", m_jpegFile));
    }
    // Only files and links are removed: a device or pipe under that name is written to, if at
    // all, but never deleted.
    struct stat st {};
    const std::string existing = resolvePath(m_jpegFile);
    if (fileExists(m_jpegFile) && lstat(existing.c_str(), &st) == 0 &&
        (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) {
        ::unlink(existing.c_str());
    }
    OutputFile output(m_jpegFile);
    try {
        std::vector<std::uint8_t> jpeg;
        encodeSource(jpeg);
        output.writeAndClose(jpeg);
    } catch (const std::bad_alloc&) {
        output.discard();
        throw EOutOfMemory("Out of memory");
    } catch (...) {
        output.discard();
        throw;
    }
}

void TBmpToJpeg::encodeSource(std::vector<std::uint8_t>& jpeg) {
    std::string ext = extension(m_bmpFile);
    if (!ext.empty()) {
        ext.erase(0, 1);
    }
    const std::string kind = lowerAscii(ext);
    const bool bitmap = kind == "bmp";
    if (!bitmap && kind != "jpeg" && kind != "jpg" && kind != "ico" && kind != "wmf" &&
        kind != "emf") {
        throw EInvalidGraphic(formatMessage("Unknown picture file extension (.%s)", ext));
    }

    // Non-blocking, so that a pipe or device standing under a picture's name cannot hang us.
    UniqueFd source(::open(resolvePath(m_bmpFile).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (!source || fstat(source.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        throw EFOpenError(formatMessage("Cannot open file %s", m_bmpFile));
    }
    // Pictures of the other known kinds are opened only to be dropped: their output stays empty.
    if (!bitmap || st.st_size == 0) {
        return;
    }
    BmpReader reader(source.get(), static_cast<std::uint64_t>(st.st_size));
    m_encoder->jpeg.encode(reader, jpeg);
}

}  // namespace pelliwick
