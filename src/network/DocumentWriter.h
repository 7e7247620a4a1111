// Writes the library documents of received "book" rows on a worker thread: turning up
// to 30 MB of hexadecimal text into a file and waiting for the disk would hold the
// program's thread for as long. Each document is written beside its file and renamed
// over it once whole, so that a write that fails or is cut short leaves the previous
// file (or none). Documents are written in the order they were queued.
#pragma once

#include "engine/WakingWorker.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <string>

class DocumentWriter {
public:
    DocumentWriter();
    ~DocumentWriter();
    DocumentWriter(const DocumentWriter&) = delete;
    DocumentWriter& operator=(const DocumentWriter&) = delete;

    // Called on the worker after each document; see WakingWorker::SetWake.
    void SetWake(std::function<void()> wake);

    // `path` is the file's path as the file system takes it; `hex` its content in
    // hexadecimal (empty: an empty file).
    void Queue(std::string path, std::string hex);
    // Documents queued and not yet written (or given up).
    std::size_t Pending() const;

    // Writes one document where the caller is; false when it could not be written.
    static bool Write(const std::string& path, const std::string& hex);

private:
    struct Job {
        std::string path;
        std::string hex;
    };
    void Run();

    std::deque<Job> m_jobs;
    std::size_t m_pending = 0;
    WakingWorker m_worker;  // last: stopped before the state above goes
};
