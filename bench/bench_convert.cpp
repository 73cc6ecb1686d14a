// Google Benchmark of the converter on a 1920×1080 24-bit game frame: one component reused (as
// the conversion run does), a fresh component per file, and other forms for comparison.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "picture/bmptojpg.h"
#include "scene.h"

namespace {

class Files {
public:
    Files() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "pelliwick-bench-XXXXXX").string();
        if (mkdtemp(pattern.data())) {
            m_root = pattern;
        }
        const std::string bmp = pelliwick::bench::makeSceneBitmap(1920, 1080);
        std::ofstream(bmpPath(), std::ios::binary)
            .write(bmp.data(), static_cast<std::streamsize>(bmp.size()));
    }
    ~Files() {
        std::error_code ignored;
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

void BM_ConvertReused(benchmark::State& state) {
    pelliwick::TBmpToJpeg converter;
    converter.setBmpFile(files().bmpPath());
    converter.setJpegFile(files().jpegPath());
    for (auto _ : state) {
        converter.Convert();
    }
    state.SetItemsProcessed(state.iterations() * 1920 * 1080);
}
BENCHMARK(BM_ConvertReused)->Unit(benchmark::kMillisecond);

void BM_ConvertFreshComponent(benchmark::State& state) {
    for (auto _ : state) {
        pelliwick::TBmpToJpeg converter;
        converter.setBmpFile(files().bmpPath());
        converter.setJpegFile(files().jpegPath());
        converter.Convert();
    }
    state.SetItemsProcessed(state.iterations() * 1920 * 1080);
}
BENCHMARK(BM_ConvertFreshComponent)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
