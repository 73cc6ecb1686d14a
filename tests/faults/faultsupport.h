// Support for the fault tests: small file systems mounted for one test (skipped where mounting is
// not permitted), work run in a child process with a time limit and its peak memory measured,
// bitmaps of any form written byte by byte, pictures read back with the converter-independent
// djpeg, and a run of the conversion over a FakeHost.
#pragma once

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/fakewindow.h"
#include "support/files.h"
#include "support/tempdir.h"

namespace pelliwick::test {

// A tmpfs of the given size mounted on a fresh folder, read-only on request, gone with the object.
class SmallFileSystem {
public:
    explicit SmallFileSystem(const std::string& size) {
        char pattern[] = "/tmp/pelliwick-fs-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            return;
        }
        m_path = std::string(pattern) + "/";
        m_mounted = ::mount("tmpfs", pattern, "tmpfs", MS_NOSUID | MS_NODEV,
                            ("size=" + size + ",mode=0777").c_str()) == 0;
    }
    ~SmallFileSystem() {
        if (m_mounted) {
            ::umount2(m_path.c_str(), MNT_DETACH);
        }
        if (!m_path.empty()) {
            ::rmdir(m_path.c_str());
        }
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return m_mounted; }
    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + name; }
    // From now on nothing can be written here, not even by root.
    bool makeReadOnly() {
        return ::mount(nullptr, m_path.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    std::string m_path;
    bool m_mounted = false;
};

#define MOUNT_OR_SKIP(fs)                                                              \
    do {                                                                               \
        if (!(fs).mounted()) {                                                         \
            GTEST_SKIP() << "cannot mount a small file system here (needs root/caps)"; \
        }                                                                              \
    } while (false)

// What a piece of work run in a child process came to.
struct ChildResult {
    bool finished = false;  // exited on its own within the time limit
    std::string report;     // what the work returned, or the message of what it threw
    long peakGrowthKb = 0;  // how far the child's peak memory rose while it worked
};

inline long peakRssKb() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Runs `work` in a child process that is ended after `seconds`, so that a hang fails the test
// instead of holding up the whole program; what the child reports comes through a pipe.
inline ChildResult runInChild(const std::function<std::string()>& work, unsigned seconds = 60) {
    int channel[2];
    if (pipe(channel) != 0) {
        return {};
    }
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        alarm(seconds);
        // A child starts with its parent's pages; only what the work adds counts.
        const long before = peakRssKb();
        std::string message;
        try {
            message = work();
        } catch (const std::exception& error) {
            message = error.what();
            if (message.empty()) {
                message = "(no message)";
            }
        }
        message = std::to_string(peakRssKb() - before) + "\n" + message;
        (void)!write(channel[1], message.data(), message.size());
        _exit(0);
    }
    close(channel[1]);
    ChildResult result;
    std::string report;
    char buffer[512];
    ssize_t got;
    while ((got = read(channel[0], buffer, sizeof buffer)) > 0) {
        report.append(buffer, static_cast<std::size_t>(got));
    }
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    result.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const std::size_t newline = report.find('\n');
    if (newline != std::string::npos) {
        result.peakGrowthKb = std::atol(report.substr(0, newline).c_str());
        result.report = report.substr(newline + 1);
    }
    return result;
}

inline void put16(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>((v >> 8) & 0xff);
}
inline void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

// Every field of a bitmap, written as given; nothing is checked or made consistent.
struct RawBmp {
    std::uint32_t infoSize = 40;
    std::int32_t width = 16;
    std::int32_t height = 16;
    std::uint16_t planes = 1;
    std::uint16_t bitCount = 24;
    std::uint32_t compression = 0;
    std::uint32_t imageSize = 0;
    std::uint32_t colorsUsed = 0;
    std::vector<std::uint32_t> masks;    // written inside a V4/V5 header, else after the header
    std::vector<std::uint32_t> palette;  // 0x00RRGGBB, written as blue, green, red, 0
    std::string pixels;

    std::string bytes() const {
        std::string info;
        put32(info, infoSize);
        if (infoSize == 12) {
            put16(info, static_cast<std::uint32_t>(width));
            put16(info, static_cast<std::uint32_t>(height));
            put16(info, planes);
            put16(info, bitCount);
        } else {
            put32(info, static_cast<std::uint32_t>(width));
            put32(info, static_cast<std::uint32_t>(height));
            put16(info, planes);
            put16(info, bitCount);
            put32(info, compression);
            put32(info, imageSize);
            put32(info, 2835);
            put32(info, 2835);
            put32(info, colorsUsed);
            put32(info, 0);
            if (infoSize >= 52) {
                for (std::size_t i = 0; i < 4; ++i) {
                    put32(info, i < masks.size() ? masks[i] : 0);
                }
            }
            // A header that claims more than a bitmap could hold is written short.
            info.resize(std::min<std::uint32_t>(infoSize, 4096), '\0');
            if (infoSize < 52) {
                for (const std::uint32_t mask : masks) {
                    put32(info, mask);
                }
            }
        }
        for (const std::uint32_t colour : palette) {
            info += static_cast<char>(colour & 0xff);
            info += static_cast<char>((colour >> 8) & 0xff);
            info += static_cast<char>((colour >> 16) & 0xff);
            if (infoSize != 12) {
                info += '\0';
            }
        }
        std::string file = "BM";
        put32(file, static_cast<std::uint32_t>(14 + info.size() + pixels.size()));
        put32(file, 0);
        put32(file, static_cast<std::uint32_t>(14 + info.size()));
        return file + info + pixels;
    }
};

// A picture of noise, which JPEG cannot squeeze: its JPEG is about as large as its bitmap.
inline std::string noiseBitmap(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
    RawBmp bmp;
    bmp.width = static_cast<std::int32_t>(width);
    bmp.height = static_cast<std::int32_t>(height);
    const std::uint32_t stride = (width * 3 + 3) / 4 * 4;
    bmp.pixels.resize(static_cast<std::size_t>(stride) * height);
    std::uint32_t state = seed * 2654435761u + 1;
    for (char& c : bmp.pixels) {
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>(state >> 24);
    }
    return bmp.bytes();
}

// What djpeg makes of a JPEG: the picture, or nothing when it is no complete JPEG (any warning
// about the data counts as broken).
struct Decoded {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::string rgb;  // top row first, three bytes a pixel
    std::uint8_t at(std::uint32_t x, std::uint32_t y, int channel) const {
        return static_cast<std::uint8_t>(
            rgb[(static_cast<std::size_t>(y) * width + x) * 3 + static_cast<std::size_t>(channel)]);
    }
};

// The picture in djpeg's binary PPM output, or nothing when it is not one.
inline std::optional<Decoded> decodedPpm(const std::string& data) {
    Decoded picture;
    int maxValue = 0;
    int consumed = 0;
    if (std::sscanf(data.c_str(), "P6 %u %u %d%n", &picture.width, &picture.height, &maxValue,
                    &consumed) != 3 ||
        maxValue != 255) {
        return std::nullopt;
    }
    picture.rgb = data.substr(static_cast<std::size_t>(consumed) + 1);
    if (picture.rgb.size() != static_cast<std::size_t>(picture.width) * picture.height * 3) {
        return std::nullopt;
    }
    return picture;
}

inline std::optional<Decoded> djpeg(const std::string& jpegPath) {
    TempDir scratch;
    const std::string ppm = scratch / "out.ppm";
    const std::string err = scratch / "err";
    const std::string command =
        "djpeg -pnm -outfile '" + ppm + "' '" + jpegPath + "' 2>'" + err + "'";
    const int status = std::system(command.c_str());
    if (status != 0 || !readFile(err).empty()) {
        return std::nullopt;
    }
    return decodedPpm(readFile(ppm));
}

// djpeg over many JPEGs (paths without line breaks), in order: one shell starts every djpeg,
// which spares a shell and a scratch folder per file when there are hundreds to decode.
inline std::vector<std::optional<Decoded>> djpegEach(const std::vector<std::string>& jpegPaths) {
    std::vector<std::optional<Decoded>> pictures(jpegPaths.size());
    TempDir scratch;
    std::string list;
    for (const std::string& path : jpegPaths) {
        list += path + "\n";
    }
    writeFile(scratch / "list", list);
    const std::string command = "d='" + scratch.path() +
                                "'; n=0; while IFS= read -r f; do djpeg -pnm -outfile \"$d$n.ppm\" "
                                "\"$f\" 2>\"$d$n.err\" || : >\"$d$n.failed\"; n=$((n+1)); "
                                "done <\"${d}list\"";
    if (std::system(command.c_str()) != 0) {
        return pictures;
    }
    for (std::size_t i = 0; i < jpegPaths.size(); ++i) {
        const std::string stem = scratch / std::to_string(i);
        if (!exists(stem + ".failed") && readFile(stem + ".err").empty()) {
            pictures[i] = decodedPpm(readFile(stem + ".ppm"));
        }
    }
    return pictures;
}

// Every entry of a folder with its content (folders and others as a marker), for "nothing else
// changed" checks.
inline std::map<std::string, std::string> snapshot(const std::string& folder) {
    std::map<std::string, std::string> entries;
    for (const std::string& name : listMatching(folder, "*")) {
        struct stat st {};
        lstat((folder + name).c_str(), &st);
        entries[name] = S_ISREG(st.st_mode) ? readFile(folder + name) : "<not a file>";
    }
    return entries;
}

// The conversion run over a game folder at `game` (its bitmaps in game/system/).
inline std::vector<BitmapOutcome> runOver(FakeHost& host) {
    TBmpToJpeg converter;
    RecordingObserver observer;
    convertScreenshots(host, converter, &observer);
    return observer.outcomes;
}

}  // namespace pelliwick::test
