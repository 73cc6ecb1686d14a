/*
 * Turns result files into plain RGB pixels and measures how far two such pictures differ.
 * referenceDecode picks a decoder by extension, runs it into a scratch folder and parses the PPM
 * or PNG it leaves there; PNG files skip that step and go straight to libpng. Failures come back
 * as an empty optional, while psnr expects two pictures already known to match in size.
 */
#include "support/picturetools.h"

#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>

#include "support/files.h"
#include "support/tempdir.h"

namespace pelliwick::test {

namespace {

std::string quoted(const std::string& path) {
    return "'" + path + "'";
}

// The tool's output is discarded, so its exit status is the one sign of failure.
bool run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace

std::optional<Picture> pictureFromPpm(const std::string& data) {
    Picture picture;
    int maxValue = 0;
    int consumed = 0;
    // %n stores the header's length but is not counted in sscanf's result, hence 3 for four
    // conversions.
    if (std::sscanf(data.c_str(), "P6 %u %u %d%n", &picture.width, &picture.height, &maxValue,
                    &consumed) != 3 ||
        maxValue != 255) {
        return std::nullopt;
    }
    // One whitespace byte parts the header from the pixels. For "P6\n3 2\n255\n", consumed is 10
    // and start 11; 6 pixels need 18 bytes, so the data must be 29 bytes long.
    const std::size_t start = static_cast<std::size_t>(consumed) + 1;
    const std::size_t count = static_cast<std::size_t>(picture.width) * picture.height;
    if (data.size() < start || data.size() - start != count * 3) {
        return std::nullopt;
    }
    picture.pixels.reserve(count);
    for (std::size_t i = start; i < data.size(); i += 3) {
        picture.pixels.push_back(Rgb{static_cast<std::uint8_t>(data[i]),
                                     static_cast<std::uint8_t>(data[i + 1]),
                                     static_cast<std::uint8_t>(data[i + 2])});
    }
    return picture;
}

std::optional<Picture> readPng(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        return std::nullopt;
    }
    // Set before the buffer is sized, since PNG_IMAGE_SIZE depends on the format.
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> buffer(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, buffer.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    Picture picture{image.width, image.height, {}};
    picture.pixels.reserve(buffer.size() / 3);
    for (std::size_t i = 0; i < buffer.size(); i += 3) {
        picture.pixels.push_back(Rgb{buffer[i], buffer[i + 1], buffer[i + 2]});
    }
    return picture;
}

std::optional<Picture> referenceDecode(const std::string& path) {
    // The comparison is case-sensitive: ".JPG" matches no branch and gives nothing.
    const std::string extension = std::filesystem::path(path).extension().string();
    if (extension == ".png") {
        return readPng(path);
    }
    TempDir scratch;
    const std::string ppm = scratch / "decoded.ppm";
    const std::string png = scratch / "decoded.png";
    if (extension == ".jpg") {
        return run("djpeg -pnm -outfile " + quoted(ppm) + " " + quoted(path))
                   ? pictureFromPpm(readFile(ppm))
                   : std::nullopt;
    }
    if (extension == ".webp") {
        return run("dwebp " + quoted(path) + " -ppm -o " + quoted(ppm))
                   ? pictureFromPpm(readFile(ppm))
                   : std::nullopt;
    }
    if (extension == ".avif") {
        return run("avifdec " + quoted(path) + " " + quoted(png)) ? readPng(png) : std::nullopt;
    }
    if (extension == ".jxl") {
        return run("djxl " + quoted(path) + " " + quoted(ppm)) ? pictureFromPpm(readFile(ppm))
                                                               : std::nullopt;
    }
    return std::nullopt;
}

// Indexes `b` by the pixel count of `a`. If every channel differs by 1, mse is 1 and the result
// about 48.13 dB.
double psnr(const Picture& a, const Picture& b) {
    double squares = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        const Rgb p = a.pixels[i];
        const Rgb q = b.pixels[i];
        for (const int d : {p.r - q.r, p.g - q.g, p.b - q.b}) {
            squares += static_cast<double>(d) * d;
        }
    }
    // Equal pictures would otherwise divide by zero below.
    if (squares == 0) {
        return std::numeric_limits<double>::infinity();
    }
    const double mse = squares / (static_cast<double>(a.pixels.size()) * 3);
    return 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace pelliwick::test
