// A small file that claims a huge picture must cost memory in proportion to the file and its
// output, not to the claim; a picture past its output format's limit is refused before memory is
// taken for it. This program's allocations are counted by replacing operator new.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <optional>
#include <thread>

#include "base/exceptions.h"
#include "encoding.h"
#include "picture/memorybudget.h"
#include "picture/pictureconverter.h"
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

// libjxl allocates with the nothrow form and frees with the plain one; under AddressSanitizer the
// nothrow form would otherwise be the sanitizer's own, and the two would not match.
__attribute__((noinline)) void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

__attribute__((noinline)) void operator delete(void* pointer, const std::nothrow_t&) noexcept {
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
        PictureConverter converter;
        const std::size_t before = g_live.load();
        g_peak = before;
        converter.convertFile(dir / "claim.bmp", dir / "claim.jpg");
        EXPECT_LT(g_peak.load() - before, std::size_t{4} << 20);
    }
}

// The formats that take the picture whole would ask for it all at once: gigabytes for these.
TEST(EncodeMemory, PictureTooLargeForItsFormatIsRefusedBeforeMemoryIsTaken) {
    struct Case {
        OutputFormat format;
        std::int32_t width, height;
        const char* message;
    } const cases[] = {
        {OutputFormat::Webp, 16384, 1, "The picture is too large for WebP (16384 × 1)"},
        {OutputFormat::Webp, 1, 16384, "The picture is too large for WebP (1 × 16384)"},
        {OutputFormat::Avif, 32769, 1, "The picture is too large for AVIF (32769 × 1)"},
        // Both sides within AVIF's, one pixel row past its pixel count.
        {OutputFormat::Avif, 16384, 16385, "The picture is too large for AVIF (16384 × 16385)"},
        {OutputFormat::Jxl, 262145, 1, "The picture is too large for JPEG XL (262145 × 1)"},
        {OutputFormat::Jxl, 16385, 16385, "The picture is too large for JPEG XL (16385 × 16385)"},
        {OutputFormat::Png, 1000001, 1, "The picture is too large for PNG (1000001 × 1)"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        BmpLayout claim;
        claim.width = c.width;
        claim.height = c.height;
        EncodeOptions options;
        options.format = c.format;
        const std::size_t before = g_live.load();
        g_peak = before;
        try {
            encodeBitmap(dir, buildBmp(claim), options);
            ADD_FAILURE() << "encoded";
        } catch (const EInvalidGraphic& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
        EXPECT_LT(g_peak.load() - before, std::size_t{1} << 20);
    }
}

}  // namespace
// A picture is admitted while its estimate fits beside those being converted, waits while it does
// not, and is refused when it alone would not fit; one that needs nothing is never held up.
TEST(MemoryBudgetTest, AdmitsWhatFitsWaitsForRoomAndRefusesWhatNeverFits) {
    MemoryBudget budget(100);
    try {
        budget.admit(101, 4096, 4096);
        ADD_FAILURE() << "admitted";
    } catch (const EInvalidGraphic& error) {
        EXPECT_STREQ(error.what(),
                     "The picture is too large to convert in the memory allowed (4096 × 4096)");
    }
    std::optional<MemoryBudget::Admission> first = budget.admit(60, 1, 1);
    const MemoryBudget::Admission free = budget.admit(0, 1, 1);
    std::atomic<bool> admitted{false};
    std::thread second([&] {
        const MemoryBudget::Admission held = budget.admit(60, 1, 1);
        admitted = true;
    });
    // It waits on the first: nothing the second thread does can make it go on before the release.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(admitted.load());
    first.reset();
    second.join();
    EXPECT_TRUE(admitted.load());
    // Alone, anything within the whole goes at once.
    const MemoryBudget::Admission whole = budget.admit(100, 1, 1);
}

// The estimates grow with the pixels and the encoder, and a PNG's decoding adds to them; a
// bitmap streams into JPEG and needs nothing held.
TEST(MemoryBudgetTest, EstimatesFollowTheFormatAndTheSource) {
    EXPECT_EQ(estimatedPeakBytes(OutputFormat::Jpeg, false, 3840, 2160), 0u);
    std::uint64_t before = 0;
    for (const OutputFormat format :
         {OutputFormat::Png, OutputFormat::Webp, OutputFormat::Avif, OutputFormat::Jxl}) {
        const std::uint64_t need = estimatedPeakBytes(format, false, 3840, 2160);
        EXPECT_GT(need, before) << formatName(format);
        EXPECT_GT(estimatedPeakBytes(format, true, 3840, 2160), need) << formatName(format);
        EXPECT_EQ(estimatedPeakBytes(format, false, 7680, 2160), 2 * need) << formatName(format);
        before = need;
    }
    const std::uint64_t budget = MemoryBudget::defaultBytes();
    EXPECT_GT(budget, 0u);
    EXPECT_LE(budget, std::uint64_t{2} << 30);
}

}  // namespace pelliwick::test
