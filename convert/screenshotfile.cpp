#include "convert/screenshotfile.h"

#include <unistd.h>

#include <cstdint>
#include <ctime>

#include "base/asciicase.h"
#include "base/pathterms.h"
#include "os/fileops.h"
#include "os/folder.h"

namespace pelliwick {

namespace {

// The file header: "BM", the file's size, two reserved words that writers leave 0.
constexpr std::size_t kFileHeaderBytes = 14;
struct HeaderPrefix {
    bool looksLikeBitmap = false;  // what the file holds so far could start a bitmap
    std::uint64_t declaredSize = 0;
};

HeaderPrefix readHeaderPrefix(int fd, std::uint64_t size) {
    unsigned char header[kFileHeaderBytes] = {};
    const std::size_t wanted = size < kFileHeaderBytes ? size : kFileHeaderBytes;
    HeaderPrefix prefix;
    if (::pread(fd, header, wanted, 0) != static_cast<ssize_t>(wanted)) {
        return prefix;
    }
    static const unsigned char kExpected[] = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0};
    prefix.looksLikeBitmap = true;
    for (std::size_t i = 0; i < wanted && i < sizeof kExpected; ++i) {
        if (i >= 2 && i < 6) {
            continue;  // the size itself
        }
        prefix.looksLikeBitmap = prefix.looksLikeBitmap && header[i] == kExpected[i];
    }
    if (wanted >= 6) {
        prefix.declaredSize = header[2] | (header[3] << 8) | (header[4] << 16) |
                              (static_cast<std::uint64_t>(header[5]) << 24);
    }
    return prefix;
}

// A PNG's last chunk: IEND, empty, with its fixed checksum. A PNG writer appends it last.
constexpr unsigned char kPngEnd[] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
constexpr unsigned char kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Why a PNG changed this recently must wait, or empty. Only what could start a PNG is judged; a
// file of another kind under the name fails as not valid when it is read.
std::string pngStillBeingWritten(int fd, std::uint64_t size) {
    unsigned char start[sizeof kPngSignature] = {};
    const std::size_t wanted = size < sizeof start ? size : sizeof start;
    if (::pread(fd, start, wanted, 0) != static_cast<ssize_t>(wanted)) {
        return {};
    }
    for (std::size_t i = 0; i < wanted; ++i) {
        if (start[i] != kPngSignature[i]) {
            return {};
        }
    }
    unsigned char end[sizeof kPngEnd] = {};
    if (size < sizeof kPngSignature + sizeof kPngEnd ||
        ::pread(fd, end, sizeof end, static_cast<off_t>(size - sizeof end)) !=
            static_cast<ssize_t>(sizeof end)) {
        return "It is still being written (too short for a PNG yet)";
    }
    for (std::size_t i = 0; i < sizeof end; ++i) {
        if (end[i] != kPngEnd[i]) {
            return "It is still being written (its end chunk is not there yet)";
        }
    }
    return {};
}

// Why a screenshot is short of its whole, or empty when it is whole (or not a picture we know).
std::string shortOfItsWhole(int fd, std::uint64_t size, const std::string& name) {
    if (lowerAscii(extension(name)) == ".png") {
        return pngStillBeingWritten(fd, size);
    }
    const HeaderPrefix prefix = readHeaderPrefix(fd, size);
    if (!prefix.looksLikeBitmap) {
        return {};
    }
    if (size < kFileHeaderBytes) {
        return "It is still being written (too short for a bitmap yet)";
    }
    if (prefix.declaredSize > size) {
        return "It is still being written (shorter than its header says)";
    }
    return {};
}

bool sameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

bool unchangedSinceOpened(const Folder& folder, const std::string& name,
                          const OpenedScreenshot& shot) {
    const struct stat& was = shot.status;
    struct stat open {};
    if (!shot.fd || ::fstat(shot.fd.get(), &open) != 0 || open.st_dev != was.st_dev ||
        open.st_ino != was.st_ino || open.st_size != was.st_size ||
        !sameTime(open.st_mtim, was.st_mtim)) {
        return false;
    }
    const std::optional<struct stat> named = folder.status(name, true);
    const bool stillNamed = named && named->st_dev == open.st_dev && named->st_ino == open.st_ino;
    return !stillNamed || sameTime(open.st_ctim, was.st_ctim);
}

OpenedScreenshot openScreenshot(const Folder& folder, const std::string& name, std::time_t now) {
    OpenedScreenshot shot;
    shot.fd = folder.openForReading(name, true);
    if (!shot.fd || fstat(shot.fd.get(), &shot.status) != 0) {
        shot.fd = UniqueFd();
        return shot;
    }
    if (!S_ISREG(shot.status.st_mode)) {
        return shot;
    }
    constexpr const char* kHeldOpen = "It is still being written (another program holds it open)";
    if (heldOpenForWriting(shot.fd.get())) {
        shot.stillBeingWritten = kHeldOpen;
        return shot;
    }
    std::string why =
        shortOfItsWhole(shot.fd.get(), static_cast<std::uint64_t>(shot.status.st_size), name);
    if (why.empty()) {
        return shot;
    }
    // Some writers close the file between pieces; while anything holds it open, more may come.
    if (heldOpenByAnother(shot.fd.get())) {
        shot.stillBeingWritten = kHeldOpen;
        return shot;
    }
    // The kernel stamps every write with the time now, so a last-write time to come was set (a copy
    // that kept another clock's time): trusted, it would keep the file waiting until then. The
    // change time, which nothing but the kernel sets, tells when it was last touched; when that is
    // to come too the clock went back, and the file counts as changed just now.
    std::time_t changed = shot.status.st_mtim.tv_sec;
    if (changed > now) {
        changed = shot.status.st_ctim.tv_sec <= now ? shot.status.st_ctim.tv_sec : now;
    }
    if (now - changed >= kQuietSeconds) {
        return shot;
    }
    shot.stillBeingWritten = std::move(why);
    shot.lookAgainAt = changed + kQuietSeconds;
    return shot;
}

}  // namespace pelliwick
