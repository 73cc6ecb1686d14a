// How close a decoded picture is to its original: PSNR over the three channels (dB), SSIM of the
// luma (Gaussian window of 11 pixels, sigma 1.5, as Wang et al.), and butteraugli's distance
// (libjxl's, 3-norm and maximum; below 1.0 is taken as visually lossless).
//   pelliwick-compare ORIGINAL DECODED      (each a binary PPM or a PNG)
// prints: PSNR SSIM BUTTERAUGLI-3NORM BUTTERAUGLI-MAX
#include <jxl/butteraugli.h>
#include <jxl/thread_parallel_runner.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/picturetools.h"

namespace {

using pelliwick::test::Picture;
// Butteraugli reads the pixels in place, as packed RGB.
static_assert(sizeof(pelliwick::test::Rgb) == 3);

// Picks the reader by content, not by file name: data starting with "P6" is a binary PPM, and
// everything else goes to the PNG reader.
std::optional<Picture> load(const std::string& path) {
    const std::string data = pelliwick::test::readFile(path);
    if (data.compare(0, 2, "P6") == 0) {
        return pelliwick::test::pictureFromPpm(data);
    }
    return pelliwick::test::readPng(path);
}

// The weights sum to 1, so white gives 255 and the result stays on the 0 to 255 scale that the
// constants in ssim assume.
std::vector<double> luma(const Picture& picture) {
    std::vector<double> y(picture.pixels.size());
    for (std::size_t i = 0; i < y.size(); ++i) {
        const auto& p = picture.pixels[i];
        y[i] = 0.299 * p.r + 0.587 * p.g + 0.114 * p.b;
    }
    return y;
}

// Averages the SSIM of every pixel's neighbourhood. Five blurred images (both lumas, their squares
// and their product) supply the local means, variances and covariance. Both pictures must have the
// same size, since one index runs through both.
double ssim(const Picture& a, const Picture& b) {
    const int w = static_cast<int>(a.width);
    const int h = static_cast<int>(a.height);
    double kernel[11];
    double sum = 0;
    for (int i = 0; i < 11; ++i) {
        // The centre, i = 5, weighs 1 before scaling and the ends about 0.004.
        kernel[i] = std::exp(-(i - 5) * (i - 5) / (2 * 1.5 * 1.5));
        sum += kernel[i];
    }
    // With weights that sum to 1, blurring a flat area leaves its value unchanged.
    for (double& k : kernel) {
        k /= sum;
    }
    // A Gaussian is separable: a pass along the rows and one down the columns equal the full 11 by
    // 11 window, with 22 products per pixel instead of 121.
    const auto blur = [&](const std::vector<double>& in) {
        std::vector<double> across(in.size());
        std::vector<double> out(in.size());
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                double acc = 0;
                for (int k = -5; k <= 5; ++k) {
                    // Clamping repeats the border pixel: at x = 0 the offsets -5 to 0 all read
                    // column 0, so the weights still sum to 1.
                    acc += kernel[k + 5] *
                           in[static_cast<std::size_t>(y * w + std::clamp(x + k, 0, w - 1))];
                }
                across[static_cast<std::size_t>(y * w + x)] = acc;
            }
        }
        // This pass reads up to five rows below the current one from `across`, so the row pass has
        // to be complete before it starts.
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                double acc = 0;
                for (int k = -5; k <= 5; ++k) {
                    acc += kernel[k + 5] *
                           across[static_cast<std::size_t>(std::clamp(y + k, 0, h - 1) * w + x)];
                }
                out[static_cast<std::size_t>(y * w + x)] = acc;
            }
        }
        return out;
    };
    const std::vector<double> ya = luma(a);
    const std::vector<double> yb = luma(b);
    std::vector<double> aa(ya.size()), bb(ya.size()), ab(ya.size());
    for (std::size_t i = 0; i < ya.size(); ++i) {
        aa[i] = ya[i] * ya[i];
        bb[i] = yb[i] * yb[i];
        ab[i] = ya[i] * yb[i];
    }
    const auto ma = blur(ya), mb = blur(yb), saa = blur(aa), sbb = blur(bb), sab = blur(ab);
    // These come to about 6.5 and 58.5. They keep the quotient defined where means and variances
    // are 0, so two black areas score 1.
    constexpr double c1 = 0.01 * 255 * 0.01 * 255;
    constexpr double c2 = 0.03 * 255 * 0.03 * 255;
    double total = 0;
    for (std::size_t i = 0; i < ya.size(); ++i) {
        // Variance is the mean of the squares less the square of the mean: 10 and 20, equally
        // weighted, give 250 - 225 = 25.
        const double va = saa[i] - ma[i] * ma[i];
        const double vb = sbb[i] - mb[i] * mb[i];
        const double cov = sab[i] - ma[i] * mb[i];
        // Where the pictures are identical, cov equals both variances and the term is 1.
        total += ((2 * ma[i] * mb[i] + c1) * (2 * cov + c2)) /
                 ((ma[i] * ma[i] + mb[i] * mb[i] + c1) * (va + vb + c2));
    }
    return total / static_cast<double>(ya.size());
}

// The -1 defaults mark a comparison that could not be made, as a distance is not negative; main
// prints them unchanged.
struct Butteraugli {
    double norm3 = -1;
    double max = -1;
};

// Lets libjxl compare the pictures on its worker threads. The smart pointers free the handles on
// each return path, in reverse order of declaration, so the runner outlives the computation that
// uses it.
Butteraugli butteraugli(const Picture& a, const Picture& b) {
    struct ApiDeleter {
        void operator()(JxlButteraugliApi* api) const { JxlButteraugliApiDestroy(api); }
    };
    struct ResultDeleter {
        void operator()(JxlButteraugliResult* result) const { JxlButteraugliResultDestroy(result); }
    };
    struct RunnerDeleter {
        void operator()(void* runner) const { JxlThreadParallelRunnerDestroy(runner); }
    };
    const std::unique_ptr<JxlButteraugliApi, ApiDeleter> api(JxlButteraugliApiCreate(nullptr));
    const std::unique_ptr<void, RunnerDeleter> runner(
        JxlThreadParallelRunnerCreate(nullptr, JxlThreadParallelRunnerDefaultNumWorkerThreads()));
    if (!api || !runner) {
        return {};
    }
    JxlButteraugliApiSetParallelRunner(api.get(), JxlThreadParallelRunner, runner.get());
    // Three 8-bit channels; the final 0 asks for no row alignment, matching the packed pixels.
    const JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    // One byte count serves both buffers, which holds only for pictures of equal dimensions.
    const std::size_t size = a.pixels.size() * 3;
    const std::unique_ptr<JxlButteraugliResult, ResultDeleter> result(
        JxlButteraugliCompute(api.get(), a.width, a.height, &format, a.pixels.data(), size, &format,
                              b.pixels.data(), size));
    if (!result) {
        return {};
    }
    return {JxlButteraugliResultGetDistance(result.get(), 3.0f),
            JxlButteraugliResultGetMaxDistance(result.get())};
}

}  // namespace

// Exits with 2 for wrong usage and 1 for a picture that cannot be read or a size mismatch.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s ORIGINAL DECODED\n", argv[0]);
        return 2;
    }
    const std::optional<Picture> original = load(argv[1]);
    const std::optional<Picture> decoded = load(argv[2]);
    if (!original || !decoded) {
        // When neither picture loads, the message names the original.
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], !original ? argv[1] : argv[2]);
        return 1;
    }
    // This has to precede the measurements: ssim and butteraugli take the size from the first
    // picture and apply it to both.
    if (original->width != decoded->width || original->height != decoded->height) {
        std::fprintf(stderr, "%s: the pictures differ in size\n", argv[0]);
        return 1;
    }
    const Butteraugli distance = butteraugli(*original, *decoded);
    std::printf("%.2f %.4f %.3f %.3f\n", pelliwick::test::psnr(*original, *decoded),
                ssim(*original, *decoded), distance.norm3, distance.max);
    return 0;
}
