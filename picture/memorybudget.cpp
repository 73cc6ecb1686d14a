/*
 * Turns a picture's format and size into a byte estimate, derives a run's budget from the
 * available memory and the process limit, and makes threads wait for their share of it. admit adds
 * to m_held under m_lock and returns an Admission; when that is destroyed or assigned over,
 * release subtracts the same bytes and wakes the waiters. The MemoryBudget must outlive its
 * Admissions, which point back to it.
 */
#include "picture/memorybudget.h"

#include <sys/resource.h>

#include <algorithm>
#include <string>
#include <utility>

#include "base/exceptions.h"
#include "os/memory.h"

namespace pelliwick {

std::uint64_t estimatedPeakBytes(OutputFormat format, bool pngSource, std::uint32_t width,
                                 std::uint32_t height) {
    std::uint64_t perPixel = 0;
    switch (format) {
        case OutputFormat::Jpeg:
            perPixel = 0;
            break;
        case OutputFormat::Png:
            perPixel = 3;
            break;
        case OutputFormat::Webp:
            perPixel = 8;
            break;
        case OutputFormat::Avif:
            perPixel = 20;
            break;
        case OutputFormat::Jxl:
            perPixel = 56;
            break;
    }
    // Added whatever the output: a 3840 × 2160 PNG going to JPEG counts 8,294,400 × 9 = 74,649,600
    // bytes, the same bitmap 0.
    if (pngSource) {
        perPixel += 9;
    }
    return static_cast<std::uint64_t>(width) * height * perPixel;
}

std::uint64_t MemoryBudget::defaultBytes() {
    constexpr std::uint64_t kMost = std::uint64_t{2} << 30;
    constexpr std::uint64_t kLeast = std::uint64_t{256} << 20;
    const std::optional<std::uint64_t> available = availableMemory();
    std::uint64_t budget = available ? std::clamp(*available / 4, kLeast, kMost) : kLeast;
    // An address-space limit (ulimit -v) ends the process, through a library that aborts, long
    // before the system runs short: half of it is left to the program and its libraries.
    struct rlimit limit {};
    // Comes after the clamp, so it can go below kLeast: a 300 MiB limit gives 150 MiB.
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        budget = std::min<std::uint64_t>(budget, static_cast<std::uint64_t>(limit.rlim_cur) / 2);
    }
    return budget;
}

// Clearing the other's pointer leaves one owner, so the bytes are released once.
MemoryBudget::Admission::Admission(Admission&& other) noexcept
    : m_budget(std::exchange(other.m_budget, nullptr)), m_bytes(other.m_bytes) {}

MemoryBudget::Admission& MemoryBudget::Admission::operator=(Admission&& other) noexcept {
    if (this != &other) {
        if (m_budget != nullptr) {
            m_budget->release(m_bytes);
        }
        m_budget = std::exchange(other.m_budget, nullptr);
        m_bytes = other.m_bytes;
    }
    return *this;
}

MemoryBudget::Admission::~Admission() {
    if (m_budget != nullptr) {
        m_budget->release(m_bytes);
    }
}

MemoryBudget::Admission MemoryBudget::admit(std::uint64_t bytes, std::uint32_t width,
                                            std::uint32_t height) {
    if (bytes > m_total) {
        throw EInvalidGraphic("The picture is too large to convert in the memory allowed (" +
                              std::to_string(width) + " × " + std::to_string(height) + ")");
    }
    // An Admission without a budget releases nothing, so m_held stays untouched.
    if (bytes == 0) {
        return {};
    }
    std::unique_lock lock(m_lock);
    m_released.wait(lock, [&] { return m_held == 0 || m_held + bytes <= m_total; });
    m_held += bytes;
    return Admission(this, bytes);
}

void MemoryBudget::release(std::uint64_t bytes) {
    {
        const std::lock_guard lock(m_lock);
        m_held -= bytes;
    }
    // Wakes all, since waiters need different amounts and the first woken may still not fit.
    m_released.notify_all();
}

}  // namespace pelliwick
