#include "engine/WakingWorker.h"

WakingWorker::~WakingWorker() {
    Stop();
}

void WakingWorker::Start(std::function<void()> loop) {
    Stop();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = false;
    }
    m_thread = std::thread(std::move(loop));
}

void WakingWorker::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void WakingWorker::SetWake(std::function<void()> wake) {
    std::lock_guard<std::mutex> lock(m_wakeMutex);
    m_wake = std::move(wake);
}

void WakingWorker::Wake() {
    std::lock_guard<std::mutex> lock(m_wakeMutex);
    if (m_wake)
        m_wake();
}
