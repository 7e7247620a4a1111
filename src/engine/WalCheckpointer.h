// Moves the working database's write-ahead log into the database file on a worker
// thread with a connection of its own. Left to the connection that commits, this
// happens inside a commit every few megabytes and waits for the disk twice: on the
// program's thread that is a stall of tens to hundreds of milliseconds.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

struct sqlite3;

class WalCheckpointer {
public:
    WalCheckpointer() = default;
    ~WalCheckpointer();
    WalCheckpointer(const WalCheckpointer&) = delete;
    WalCheckpointer& operator=(const WalCheckpointer&) = delete;

    // Takes over the log of `db` (in WAL mode; its own checkpoints on commit end here)
    // and opens a second connection to `path`. False when that connection cannot be
    // opened: `db` then keeps checkpointing on commit.
    bool Start(sqlite3* db, const std::string& path);
    // Stops the worker and closes its connection; the log stays as it is (closing `db`
    // moves what is left). Safe to call when not started.
    void Stop();

    // Log size, in pages, from which a checkpoint is made (SQLite's own default).
    static constexpr int kPages = 1000;

private:
    static int OnCommit(void* self, sqlite3* db, const char* name, int pages);
    void Run();

    sqlite3* m_db = nullptr;
    sqlite3* m_own = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_due = false;
    bool m_stop = false;
    std::thread m_worker;
};
