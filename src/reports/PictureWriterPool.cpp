#include "reports/PictureWriterPool.h"

#include <wx/log.h>

#include <algorithm>

namespace questionexport {

PictureWriterPool::PictureWriterPool(unsigned threads) {
    if (threads == 0)
        threads = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < threads; ++i)
        m_threads.emplace_back([this] { Run(); });
}

PictureWriterPool::~PictureWriterPool() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_jobReady.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

std::future<bool> PictureWriterPool::Submit(std::function<bool()> job) {
    std::packaged_task<bool()> task(std::move(job));
    std::future<bool> result = task.get_future();
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_writerFree.wait(lock, [this] { return m_jobs.size() + m_busy < m_threads.size(); });
        m_jobs.push_back(std::move(task));
    }
    m_jobReady.notify_one();
    return result;
}

void PictureWriterPool::Run() {
    wxLogNull quiet;  // pictures that cannot be read or written are not reported
    for (;;) {
        std::packaged_task<bool()> task;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_jobReady.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_jobs.empty())
                return;
            task = std::move(m_jobs.front());
            m_jobs.pop_front();
            ++m_busy;
        }
        task();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            --m_busy;
        }
        m_writerFree.notify_one();
    }
}

}  // namespace questionexport
