// A few threads that write pictures while the caller goes on with its page. At most one
// job per thread is taken in at a time, so a caller streaming pictures never holds more
// than a handful of them in memory.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace questionexport {

class PictureWriterPool {
public:
    // `threads` writers; 0 takes one per processor.
    explicit PictureWriterPool(unsigned threads = 0);
    // Finishes every job taken in before it returns.
    ~PictureWriterPool();

    PictureWriterPool(const PictureWriterPool&) = delete;
    PictureWriterPool& operator=(const PictureWriterPool&) = delete;

    // Hands a job to the next free writer, waiting while every writer is busy; the
    // future holds the job's result. The job must not throw.
    std::future<bool> Submit(std::function<bool()> job);

    unsigned Threads() const { return static_cast<unsigned>(m_threads.size()); }

private:
    void Run();

    std::mutex m_mutex;
    std::condition_variable m_jobReady;
    std::condition_variable m_writerFree;
    std::deque<std::packaged_task<bool()>> m_jobs;
    std::size_t m_busy = 0;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

}  // namespace questionexport
