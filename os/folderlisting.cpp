/*
 * Both overloads open a descriptor of their own, by path or from a folder already open, and hand
 * it to one loop that owns it and passes the entries to the visitor. A false return leaves errno
 * for the caller to read.
 */
#include "os/folderlisting.h"

#include <dirent.h>
#include <fcntl.h>

#include <cerrno>
#include <memory>

#include "os/uniquefd.h"

namespace pelliwick {

namespace {

// Runs after walk has settled its return value, so closedir must not overwrite the errno that
// explains a false.
struct DirCloser {
    void operator()(DIR* dir) const {
        const int saved = errno;
        ::closedir(dir);
        errno = saved;
    }
};

EntryType typeOf(unsigned char type) {
    switch (type) {
        case DT_REG:
            return EntryType::File;
        case DT_DIR:
            return EntryType::Folder;
        case DT_LNK:
            return EntryType::Link;
        case DT_UNKNOWN:
            return EntryType::Unknown;
        default:
            return EntryType::Other;
    }
}

bool walk(UniqueFd listing, const EntryVisitor& visit, std::size_t limit) {
    if (!listing) {
        return false;
    }
    const std::unique_ptr<DIR, DirCloser> dir(::fdopendir(listing.get()));
    if (!dir) {
        return false;
    }
    // The stream owns the descriptor only once fdopendir succeeds: released earlier, a failure
    // would leak it; not released, it would be closed twice.
    listing.release();
    // Only visited names count: with limit 2, a listing of ".", "..", a, b, c gives a and b, then
    // true.
    for (std::size_t given = 0; given < limit;) {
        // readdir tells the end from a failure only through errno.
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) {
            return errno == 0;
        }
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") {
            continue;
        }
        visit(FolderEntry{name, typeOf(entry->d_type), entry->d_ino});
        ++given;
    }
    return true;
}

}  // namespace

bool forEachEntry(const std::string& path, const EntryVisitor& visit, std::size_t limit) {
    return walk(UniqueFd(::open(path.empty() ? "." : path.c_str(),
                                O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC)),
                visit, limit);
}

bool forEachEntry(int folder, const EntryVisitor& visit, std::size_t limit) {
    // A descriptor of its own: reading moves a descriptor's position, and the listing closes the
    // descriptor it reads.
    return walk(UniqueFd(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)), visit, limit);
}

}  // namespace pelliwick
