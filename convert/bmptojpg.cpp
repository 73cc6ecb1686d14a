#include "convert/bmptojpg.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string>
#include <vector>

#include "convert/bmpreader.h"
#include "convert/jpegencoder.h"
#include "platform/asciicase.h"
#include "platform/exceptions.h"
#include "platform/filesystem.h"
#include "platform/pathterms.h"

namespace pelliwick {

struct TBmpToJpeg::Encoder {
    JpegEncoder jpeg;
};

namespace {

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    return stat(resolvePath(a).c_str(), &sa) == 0 && stat(resolvePath(b).c_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The output file while Convert runs. Knows whether this call created it, so that a failed
// conversion removes only a file of its own making.
//
// Where nothing stands at the name, the JPEG is written to an unnamed file in the same folder and
// linked under the name only once it holds everything (a link never replaces a file). A kill or
// crash midway then leaves no empty or partial JPEG for the next run to number around. The folder
// is still tried before the source is read, so "Cannot create file" comes first as before.
class OutputFile {
public:
    explicit OutputFile(const std::string& name) : m_name(name), m_path(resolvePath(name)) {
        struct stat st {};
        if (::lstat(m_path.c_str(), &st) != 0 && errno == ENOENT) {
            m_fd = openUnnamedFileBeside(m_path, O_RDWR, 0666);
            if (m_fd) {
                m_unnamed = true;
                return;
            }
            if (!unnamedFilesUnsupported(errno)) {
                throw EFCreateError(formatMessage("Cannot create file %s", m_name));
            }
        }
        m_fd = UniqueFd(::open(m_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (m_fd) {
            ownNamedFile();
        } else if (errno == EEXIST) {
            // Still there after the deletion (it could not be removed): take it over as it is.
            m_fd = UniqueFd(::open(m_path.c_str(), O_RDWR | O_TRUNC | O_CLOEXEC | O_NONBLOCK));
        }
        if (!m_fd) {
            throw EFCreateError(formatMessage("Cannot create file %s", m_name));
        }
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() { discard(); }

    // One write of the whole buffer, then close. Errors: EWriteError "Stream write error";
    // EFCreateError "Cannot create file %s" when a file appeared at the name while the JPEG was
    // being made (it is left alone).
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
        if (m_unnamed) {
            linkIntoPlace();
        }
        if (!m_fd.reset()) {
            throw EWriteError("Stream write error");
        }
        m_created = false;
    }

    // Closes the file and, when this call created it under its name and it is still the one
    // there, removes it. An unnamed file simply goes with its descriptor.
    void discard() noexcept {
        m_fd.reset();
        struct stat there {};
        if (m_created && lstat(m_path.c_str(), &there) == 0 && there.st_dev == m_device &&
            there.st_ino == m_inode) {
            ::unlink(m_path.c_str());
        }
        m_created = false;
    }

private:
    void ownNamedFile() {
        struct stat ours {};
        if (fstat(m_fd.get(), &ours) == 0) {
            m_created = true;
            m_device = ours.st_dev;
            m_inode = ours.st_ino;
        }
    }

    void linkIntoPlace() {
        if (!linkUnnamedFile(m_fd.get(), m_path)) {
            if (errno == EEXIST) {
                throw EFCreateError(formatMessage("Cannot create file %s", m_name));
            }
            throw EWriteError("Stream write error");
        }
        m_unnamed = false;
        ownNamedFile();
    }

    std::string m_name;
    std::string m_path;
    UniqueFd m_fd;
    bool m_unnamed = false;
    bool m_created = false;
    dev_t m_device = 0;
    ino_t m_inode = 0;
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
    // A bitmap that another process still holds open for writing is one the game is still
    // saving: reading it now would take half a picture, and the run would delete the whole one.
    if (!source || fstat(source.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        heldOpenForWriting(source.get())) {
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
