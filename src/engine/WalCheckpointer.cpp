#include "engine/WalCheckpointer.h"

#include <sqlite3.h>

#ifdef _WIN32
#include <windows.h>
#elif defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {
void LowerThisThreadsPriority() {
#ifdef _WIN32
    ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
#elif defined(__linux__)
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 10);
#endif
}
}  // namespace

WalCheckpointer::~WalCheckpointer() {
    Stop();
}

bool WalCheckpointer::Start(sqlite3* db, const std::string& path) {
    Stop();
    if (sqlite3_open_v2(path.c_str(), &m_own, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        sqlite3_close(m_own);
        m_own = nullptr;
        return false;
    }
    // The program's statements come first: a checkpoint never waits for them.
    sqlite3_busy_timeout(m_own, 0);
    m_db = db;
    m_stop = false;
    m_due = false;
    m_worker = std::thread(&WalCheckpointer::Run, this);
    // Replaces SQLite's checkpoint on commit.
    sqlite3_wal_hook(m_db, &WalCheckpointer::OnCommit, this);
    return true;
}

void WalCheckpointer::Stop() {
    if (m_db != nullptr)
        sqlite3_wal_autocheckpoint(m_db, kPages);  // back to checkpoints on commit
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_worker.joinable())
        m_worker.join();
    sqlite3_close(m_own);
    m_own = nullptr;
    m_db = nullptr;
}

int WalCheckpointer::OnCommit(void* self, sqlite3*, const char*, int pages) {
    auto* checkpointer = static_cast<WalCheckpointer*>(self);
    if (pages >= kPages) {
        {
            std::lock_guard<std::mutex> lock(checkpointer->m_mutex);
            checkpointer->m_due = true;
        }
        checkpointer->m_wake.notify_all();
    }
    return SQLITE_OK;
}

void WalCheckpointer::Run() {
    LowerThisThreadsPriority();
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || m_due; });
        if (m_stop)
            return;
        m_due = false;
        lock.unlock();
        // Passive: copies what no reader needs and never blocks a writer; what is left
        // goes with the next one.
        sqlite3_wal_checkpoint_v2(m_own, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        lock.lock();
    }
}
