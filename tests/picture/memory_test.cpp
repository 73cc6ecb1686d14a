// A small file that claims a huge picture must cost memory in proportion to the file and its
// output, not to the claim. This program's allocations are counted by replacing operator new.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "picture/bmptojpg.h"
#include "support/bitmapbuilder.h"
#include "support/files.h"
#include "support/tempdir.h"

namespace {

std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};
constexpr std::size_t kHeader = alignof(std::max_align_t);

}  // namespace

// Kept out of line: inlined into their callers, GCC's checks mistake the size header for an
// out-of-bounds access and the matched free for a mismatched one.
__attribute__((noinline)) void* operator new(std::size_t size) {
    auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (!block) {
        throw std::bad_alloc();
    }
    *reinterpret_cast<std::size_t*>(block) = size;
    const std::size_t live = g_live += size;
    std::size_t peak = g_peak.load();
    while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
    }
    return block + kHeader;
}

__attribute__((noinline)) void operator delete(void* pointer) noexcept {
    if (!pointer) {
        return;
    }
    auto* block = static_cast<unsigned char*>(pointer) - kHeader;
    g_live -= *reinterpret_cast<std::size_t*>(block);
    std::free(block);
}

__attribute__((noinline)) void operator delete(void* pointer, std::size_t) noexcept {
    operator delete(pointer);
}

namespace pelliwick::test {
namespace {

TEST(ConvertMemory, HugeClaimFromATinyFileStaysSmall) {
    TempDir dir;
    // 65500 × 400 pixels claimed (about 75 MB of 24-bit rows, or 26 MB of indices); tens of
    // bytes of pixels present.
    BmpLayout direct;
    direct.width = 65500;
    direct.height = 400;
    direct.pixelData = Bytes(40, '\x7F');
    BmpLayout runLength = direct;
    runLength.bitCount = 8;
    runLength.compression = 1;
    runLength.palette = makeIndexed(1, 1, 256, 9).palette;
    runLength.pixelData = Bytes("\xFF\x05\x00\x02\x10\xC8\x20\x07\x00\x01", 10);
    for (const BmpLayout& bmpLayout : {direct, runLength}) {
        SCOPED_TRACE(bmpLayout.compression);
        writeFile(dir / "claim.bmp", buildBmp(bmpLayout));
        TBmpToJpeg converter;
        converter.setBmpFile(dir / "claim.bmp");
        converter.setJpegFile(dir / "claim.jpg");
        const std::size_t before = g_live.load();
        g_peak = before;
        converter.Convert();
        EXPECT_LT(g_peak.load() - before, std::size_t{4} << 20);
    }
}

}  // namespace
}  // namespace pelliwick::test
