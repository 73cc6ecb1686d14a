// MemoryBudget: the memory a run lets its pictures take at once. Before a picture is decoded, its
// peak need is estimated from its size, its kind and the output format (estimatedPeakBytes); it is
// admitted while the estimates of the pictures being converted fit the budget beside it, and waits
// otherwise, so that fewer big pictures are converted at once instead of memory growing. One whose
// estimate alone exceeds the budget is refused. The budget is shared by every worker of a run.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "choices/outputformat.h"

namespace pelliwick {

// What converting a picture of `width` × `height` into `format` takes at its peak beyond the
// program's own, in bytes: the decoded picture a PNG is read into, and what each encoder holds
// (measured with /usr/bin/time on 3840 × 2160 screenshots: a bitmap streams into JPEG in a few
// strips; PNG, WebP, AVIF and JPEG XL hold about 2, 6, 17 and 45 bytes a pixel; a PNG source
// about 7 more), with a margin.
std::uint64_t estimatedPeakBytes(OutputFormat format, bool pngSource, std::uint32_t width,
                                 std::uint32_t height);

class MemoryBudget {
public:
    explicit MemoryBudget(std::uint64_t bytes) : m_total(bytes) {}
    // A quarter of the memory the system can give now, at most 2 GiB (at least 256 MiB, for a
    // system that does not say), and at most half the process's address-space limit.
    static std::uint64_t defaultBytes();

    std::uint64_t total() const { return m_total; }

    // Holds its share of the budget until it goes.
    class Admission {
    public:
        Admission() = default;
        Admission(MemoryBudget* budget, std::uint64_t bytes) : m_budget(budget), m_bytes(bytes) {}
        Admission(Admission&& other) noexcept;
        Admission& operator=(Admission&& other) noexcept;
        ~Admission();

    private:
        MemoryBudget* m_budget = nullptr;
        std::uint64_t m_bytes = 0;
    };

    // Waits until `bytes` fit beside what the others hold (at once when none hold any), and holds
    // them. Errors: EInvalidGraphic "The picture is too large to convert in the memory allowed
    // (W × H)" when `bytes` alone exceed the budget.
    Admission admit(std::uint64_t bytes, std::uint32_t width, std::uint32_t height);

private:
    void release(std::uint64_t bytes);

    std::uint64_t m_total;
    std::uint64_t m_held = 0;
    std::mutex m_lock;
    std::condition_variable m_released;
};

}  // namespace pelliwick
