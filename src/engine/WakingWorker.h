// A worker thread of the connection's pieces: one mutex and condition that guard the
// owner's shared state and wake the worker, a stop request, and a wake call with which
// the worker tells the program's thread that something is ready.
//
// The owner keeps it as its last member, so that the thread has stopped before the
// state it works on is destroyed; its loop waits on Changed() under Mutex() and
// returns once Stopping() is true.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class WakingWorker {
public:
    WakingWorker() = default;
    ~WakingWorker();
    WakingWorker(const WakingWorker&) = delete;
    WakingWorker& operator=(const WakingWorker&) = delete;

    void Start(std::function<void()> loop);
    // Asks the loop to return and waits for it.
    void Stop();

    std::mutex& Mutex() const { return m_mutex; }
    std::condition_variable& Changed() const { return m_changed; }
    // Wakes the loop (after the state it waits on has changed).
    void Notify() const { m_changed.notify_all(); }
    // Read under Mutex().
    bool Stopping() const { return m_stop; }

    // The loop of a worker that takes jobs from a queue: waits, holding `lock` on Mutex(),
    // until there is a job or a stop is asked; moves the first job out, or returns false
    // when the loop is to end.
    template <class Queue, class Job>
    bool TakeNext(std::unique_lock<std::mutex>& lock, Queue& jobs, Job& job) const {
        m_changed.wait(lock, [&] { return m_stop || !jobs.empty(); });
        if (m_stop)
            return false;
        job = std::move(jobs.front());
        jobs.pop_front();
        return true;
    }

    // Replacing the wake call waits for a call under way to return, so that after
    // SetWake({}) it is never called again.
    void SetWake(std::function<void()> wake);
    // Called by the loop, without holding Mutex().
    void Wake();

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_stop = false;
    std::mutex m_wakeMutex;
    std::function<void()> m_wake;
    std::thread m_thread;
};
