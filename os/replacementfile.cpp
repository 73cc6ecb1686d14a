#include "os/replacementfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/pathterms.h"
#include "os/fileops.h"

namespace pelliwick {

namespace {

// What stands under `name`, not followed: nothing (ENOENT) or a regular file may be replaced.
bool replaceableAt(int folder, const std::string& name, struct stat& status, bool& present) {
    present = ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
    if (!present) {
        return errno == ENOENT;
    }
    if (S_ISLNK(status.st_mode)) {
        errno = ELOOP;
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        errno = EINVAL;
        return false;
    }
    return true;
}

}  // namespace

ReplacementFile::ReplacementFile(const std::string& path)
    : m_folder(folderPart(path)), m_name(namePart(path)) {
    if (!m_folder.valid()) {
        return;
    }
    struct stat old {};
    bool present = false;
    if (!replaceableAt(m_folder.fd(), m_name, old, present)) {
        return;
    }
    m_file.emplace(m_folder, 0666);
    if (!m_file->valid() || !present) {
        return;
    }
    // The owner first: giving a file away clears its set-ID bits.
    auto mode = static_cast<mode_t>(old.st_mode & 07777);
    if (::fchown(m_file->fd(), old.st_uid, old.st_gid) != 0) {
        // A program that was 04755 becomes 0755 here: its set-user-ID bit would now lend our
        // rights instead of the old owner's.
        mode &= static_cast<mode_t>(~(S_ISUID | S_ISGID));
    }
    if (::fchmod(m_file->fd(), mode) != 0) {
        // Dropping the pending file may itself change errno, so the error of fchmod is carried
        // across reset().
        const int error = errno;
        m_file.reset();
        errno = error;
    }
}

bool ReplacementFile::write(const void* data, std::size_t size) {
    if (!valid()) {
        errno = EBADF;
        return false;
    }
    return m_file->write(data, size);
}

bool ReplacementFile::keepModificationTime(const struct timespec& modified) {
    if (!valid()) {
        errno = EBADF;
        return false;
    }
    return m_file->keepModificationTime(modified);
}

bool ReplacementFile::replace() {
    if (!valid()) {
        errno = EBADF;
        return false;
    }
    struct stat now {};
    bool present = false;
    // Once, for the bytes and the time both: the rename must never show a file the disk lacks.
    return m_file->flush() && replaceableAt(m_folder.fd(), m_name, now, present) &&
           m_file->replace(m_name);
}

bool ReplacementFile::flushFolder() {
    return flushToDisk(m_folder.fd());
}

}  // namespace pelliwick
