/*
 * Drives libjpeg's command-line tools through the shell and hands data to and from them in files
 * in a temporary folder. Decoded pictures come back as PPM files that pictureFromPpm turns into
 * pixels. Some functions go by the exit status alone; others also require that djpeg printed no
 * message.
 */
#include "support/jpegtools.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "support/files.h"
#include "support/picturetools.h"

namespace pelliwick::test {

namespace {

// Keeps spaces and dollar signs in a path from the shell; the path must hold no single quote
// itself.
std::string quoted(const std::string& path) {
    return "'" + path + "'";
}

// Runs djpeg on one file, the picture to `ppm` and its messages to `messages`; whether it
// succeeded.
bool runDjpeg(const std::string& jpegPath, const std::string& ppm, const std::string& messages) {
    const std::string command =
        "djpeg -pnm -outfile " + quoted(ppm) + " " + quoted(jpegPath) + " 2>" + quoted(messages);
    return std::system(command.c_str()) == 0;
}

}  // namespace

// The names in `dir` are fixed, so a later call with the same folder overwrites these files.
Bytes cjpegReference(const TempDir& dir, const Bytes& bmp, int quality) {
    const std::string in = dir / "oracle-twin.bmp";
    const std::string out = dir / "oracle.jpg";
    writeFile(in, bmp);
    const std::string command = "cjpeg -quality " + std::to_string(quality) +
                                " -dct float -outfile " + quoted(out) + " " + quoted(in);
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("command failed: " + command);
    }
    return readFile(out);
}

Picture djpegDecode(const TempDir& dir, const Bytes& jpeg) {
    const std::string in = dir / "decode.jpg";
    const std::string out = dir / "decode.ppm";
    writeFile(in, jpeg);
    if (!runDjpeg(in, out, dir / "decode.messages")) {
        throw std::runtime_error("djpeg failed on " + in);
    }
    const std::optional<Picture> picture = pictureFromPpm(readFile(out));
    if (!picture) {
        throw std::runtime_error("unexpected djpeg output");
    }
    return *picture;
}

std::optional<Picture> djpeg(const std::string& jpegPath) {
    TempDir scratch;
    const std::string messages = scratch / "err";
    if (!runDjpeg(jpegPath, scratch / "out.ppm", messages) || !readFile(messages).empty()) {
        return std::nullopt;
    }
    return pictureFromPpm(readFile(scratch / "out.ppm"));
}

std::vector<std::optional<Picture>> djpegEach(const std::vector<std::string>& jpegPaths) {
    std::vector<std::optional<Picture>> pictures(jpegPaths.size());
    TempDir scratch;
    std::string list;
    for (const std::string& path : jpegPaths) {
        list += path + "\n";
    }
    writeFile(scratch / "list", list);
    // Outputs are numbered in list order, so the third path gives 2.ppm and 2.err. `d` is joined
    // to the names without a separator and so relies on path() ending in a slash. A failing djpeg
    // leaves an empty .failed marker, and the loop goes on to the next file.
    const std::string command = "d='" + scratch.path() +
                                "'; n=0; while IFS= read -r f; do djpeg -pnm -outfile \"$d$n.ppm\" "
                                "\"$f\" 2>\"$d$n.err\" || : >\"$d$n.failed\"; n=$((n+1)); "
                                "done <\"${d}list\"";
    // One file's failure does not show here, because each round ends with the counter's
    // assignment.
    if (std::system(command.c_str()) != 0) {
        return pictures;
    }
    for (std::size_t i = 0; i < jpegPaths.size(); ++i) {
        const std::string stem = scratch / std::to_string(i);
        if (!exists(stem + ".failed") && readFile(stem + ".err").empty()) {
            pictures[i] = pictureFromPpm(readFile(stem + ".ppm"));
        }
    }
    return pictures;
}

bool djpegReads(const std::string& jpegPath) {
    TempDir scratch;
    return runDjpeg(jpegPath, scratch / "out.ppm", scratch / "err");
}

bool isJpeg(const std::string& path) {
    const std::string data = readFile(path);
    // The length test comes first, so that size() - 2 cannot wrap around on an empty file.
    return data.size() > 4 && data.compare(0, 2, "\xFF\xD8") == 0 &&
           data.compare(data.size() - 2, 2, "\xFF\xD9") == 0;
}

}  // namespace pelliwick::test
