// Google Benchmark of the converter on a 1920×1080 24-bit game frame: one component reused (as
// the conversion run does), a fresh component per file, and each output format at its default
// quality, encoded as the run encodes it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "os/uniquefd.h"
#include "picture/pictureconverter.h"
#include "scene.h"

namespace {

// Owns a temporary folder with the generated source bitmap. The JPEG path lies in the same folder,
// so removing the folder clears the output as well.
class Files {
public:
    Files() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "pelliwick-bench-XXXXXX").string();
        // mkdtemp writes the real name over the X's in pattern's own buffer, so the path is taken
        // only after it succeeds.
        if (mkdtemp(pattern.data())) {
            m_root = pattern;
        }
        const std::string bmp = pelliwick::bench::makeSceneBitmap(1920, 1080);
        std::ofstream(bmpPath(), std::ios::binary)
            .write(bmp.data(), static_cast<std::streamsize>(bmp.size()));
    }
    ~Files() {
        std::error_code ignored;
        // The error_code overload reports a failed removal without throwing, which matters inside
        // a destructor.
        std::filesystem::remove_all(m_root, ignored);
    }
    std::string bmpPath() const { return (m_root / "scene.bmp").string(); }
    std::string jpegPath() const { return (m_root / "scene.jpg").string(); }

private:
    std::filesystem::path m_root;
};

const Files& files() {
    static const Files instance;
    return instance;
}

// The converter is built before the loop, so its construction is not timed and whatever it keeps
// between files carries over.
void BM_ConvertReused(benchmark::State& state) {
    pelliwick::PictureConverter converter;
    for (auto _ : state) {
        converter.convertFile(files().bmpPath(), files().jpegPath());
    }
    // Items are pixels, so the reported rate is pixels per second.
    state.SetItemsProcessed(state.iterations() * 1920 * 1080);
}
BENCHMARK(BM_ConvertReused)->Unit(benchmark::kMillisecond);

void BM_ConvertFreshComponent(benchmark::State& state) {
    for (auto _ : state) {
        // Construction and destruction fall inside the timed loop; the difference from
        // BM_ConvertReused is the cost of not reusing the component.
        pelliwick::PictureConverter converter;
        converter.convertFile(files().bmpPath(), files().jpegPath());
    }
    state.SetItemsProcessed(state.iterations() * 1920 * 1080);
}
BENCHMARK(BM_ConvertFreshComponent)->Unit(benchmark::kMillisecond);

// The benchmark's argument is the numeric value of an OutputFormat. The source is set once,
// outside the timing.
void BM_EncodeFormat(benchmark::State& state) {
    const auto format = static_cast<pelliwick::OutputFormat>(state.range(0));
    state.SetLabel(std::string(pelliwick::formatName(format)));
    pelliwick::PictureConverter converter;
    converter.setSourcePicture(files().bmpPath());
    pelliwick::EncodeOptions options;
    options.format = format;
    std::size_t size = 0;
    for (auto _ : state) {
        // A fresh descriptor starts at offset 0, so no iteration depends on where the last one
        // left the file position.
        const pelliwick::UniqueFd fd(::open(files().bmpPath().c_str(), O_RDONLY | O_CLOEXEC));
        size = converter.encodePicture(fd.get(), options).size();
    }
    state.counters["bytes"] = static_cast<double>(size);
    state.SetItemsProcessed(state.iterations() * 1920 * 1080);
}
// Runs once for each index of kOutputFormats, which presumes that the enum's values count up from
// 0. CPU time is taken for the whole process, so the work of its other threads counts too.
BENCHMARK(BM_EncodeFormat)
    ->DenseRange(0, static_cast<int>(std::size(pelliwick::kOutputFormats)) - 1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
