// EncodingPipeline: reads and encodes a run's screenshots on worker threads, in list order, at
// most two per worker ahead of the one being committed, so that only a few pictures are in memory
// or pending at once. Each worker has its own converter. Whatever is still held when the pipeline
// goes is dropped unnamed: its screenshot stays as it was.
//
// A stop is prompt: once it is asked for, no worker starts a screenshot past the one the committer
// waits for, and stop() keeps no more than one per worker of those already started; the rest,
// read ahead, is dropped untouched.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "convert/commit.h"

namespace pelliwick {

class EncodingPipeline {
public:
    // Encodes item `index` with the worker's converter; called on the workers.
    using Encode = std::function<std::unique_ptr<EncodedScreenshot>(std::size_t index,
                                                                    PictureConverter& converter)>;

    // Whether a stop has been asked for; read by the workers before each item they would start,
    // from any thread.
    using StopRequested = std::function<bool()>;

    // Starts `jobs` workers over items 0..count-1. Errors: those of starting a thread.
    EncodingPipeline(std::size_t count, unsigned jobs, Encode encode,
                     StopRequested stopRequested = {});
    ~EncodingPipeline();
    EncodingPipeline(const EncodingPipeline&) = delete;
    EncodingPipeline& operator=(const EncodingPipeline&) = delete;

    // Waits for item i's encoding and takes it. An error that ended its worker's step outside the
    // screenshot's own handling (memory exhausted) is thrown here, as a one-at-a-time run would.
    std::unique_ptr<EncodedScreenshot> take(std::size_t i);

    // No item is started any more. Of those started and not yet taken, the first one per worker
    // are kept and the others dropped; returns the end of what is kept, all of which will be
    // encoded and may be taken.
    std::size_t stop();

private:
    void work();
    void close();

    bool stopAsked() const { return m_stopRequested && m_stopRequested(); }

    Encode m_encode;
    StopRequested m_stopRequested;
    const std::size_t m_jobs;
    const std::size_t m_window;
    std::mutex m_mutex;
    std::condition_variable m_room;  // a worker may start another item
    std::condition_variable m_done;  // an item is encoded
    std::size_t m_next = 0;          // the next item to start
    std::size_t m_committed = 0;     // how many the committer has taken
    std::size_t m_limit;             // no item at or past this is started
    bool m_closing = false;
    std::vector<std::unique_ptr<EncodedScreenshot>> m_encoded;
    std::vector<std::exception_ptr> m_failures;
    std::vector<std::thread> m_workers;
};

}  // namespace pelliwick
