#include "convert/encodingpipeline.h"

#include <algorithm>

namespace pelliwick {

EncodingPipeline::EncodingPipeline(std::size_t count, unsigned jobs, Encode encode,
                                   StopRequested stopRequested)
    : m_encode(std::move(encode)),
      m_stopRequested(std::move(stopRequested)),
      m_jobs(jobs),
      m_window(2 * static_cast<std::size_t>(jobs)),
      m_limit(count),
      m_encoded(count),
      m_failures(count) {
    m_workers.reserve(jobs);
    try {
        for (unsigned i = 0; i < jobs; ++i) {
            m_workers.emplace_back([this] { work(); });
        }
    } catch (...) {
        close();
        throw;
    }
}

EncodingPipeline::~EncodingPipeline() {
    close();
}

std::unique_ptr<EncodedScreenshot> EncodingPipeline::take(std::size_t i) {
    std::unique_lock lock(m_mutex);
    // Only a filled slot ends this wait, so m_encode must return a non-null result or throw.
    m_done.wait(lock, [&] { return m_encoded[i] != nullptr || m_failures[i] != nullptr; });
    if (m_failures[i]) {
        std::rethrow_exception(m_failures[i]);
    }
    // With 2 jobs the window is 4: items 0 to 3 may start at once, and taking item 0 lets item 4
    // start.
    m_committed = i + 1;
    m_room.notify_all();
    return std::move(m_encoded[i]);
}

std::size_t EncodingPipeline::stop() {
    const std::lock_guard lock(m_mutex);
    m_limit = std::min({m_limit, m_next, m_committed + m_jobs});
    m_room.notify_all();
    return m_limit;
}

void EncodingPipeline::work() {
    std::unique_ptr<PictureConverter> converter;
    std::exception_ptr broken;  // no converter could be made: each item taken ends the run
    try {
        converter = std::make_unique<PictureConverter>();
    } catch (...) {
        broken = std::current_exception();
    }
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Once a stop is asked for, only the item the committer waits for may still start: it
        // has been announced, and nothing else wakes the committer. The stop comes from a signal
        // handler, which cannot notify; the next item taken or stop() wakes the workers again.
        m_room.wait(lock, [&] {
            return m_closing || m_next >= m_limit ||
                   (m_next < m_committed + m_window && (m_next == m_committed || !stopAsked()));
        });
        if (m_closing || m_next >= m_limit) {
            return;
        }
        const std::size_t i = m_next++;
        lock.unlock();
        std::unique_ptr<EncodedScreenshot> encoded;
        std::exception_ptr failure = broken;
        try {
            if (converter) {
                encoded = m_encode(i, *converter);
            }
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        m_encoded[i] = std::move(encoded);
        m_failures[i] = failure;
        m_done.notify_all();
    }
}

void EncodingPipeline::close() {
    {
        const std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_room.notify_all();
    for (std::thread& worker : m_workers) {
        if (worker.joinable()) {
            worker.join();
        }
    }
}

}  // namespace pelliwick
