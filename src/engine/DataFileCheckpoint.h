// Keeps the data file current while the program runs: after every committed change
// of the working database, a worker thread copies the database (SQLite's backup, in
// small steps, so that the program's own statements wait at most a fraction of a
// millisecond), enciphers the copy in place and replaces the data file atomically.
// Changes made meanwhile lead to one more save; a save that fails is retried and
// reported once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

struct sqlite3;
class BlowfishCipher;

class DataFileCheckpoint {
public:
    // Called on the worker thread with the errno of a failed save, once per run of
    // failures (the next success re-arms it).
    using FailureHandler = std::function<void(int errorCode)>;

    explicit DataFileCheckpoint(const BlowfishCipher& cipher);
    ~DataFileCheckpoint();
    DataFileCheckpoint(const DataFileCheckpoint&) = delete;
    DataFileCheckpoint& operator=(const DataFileCheckpoint&) = delete;

    // Starts watching `db` (opened in serialized mode) and saving into `dataFilePath`.
    void Start(sqlite3* db, const std::string& dataFilePath, FailureHandler onFailure);
    // Stops the worker: a save in progress is abandoned or finished, pending changes
    // stay unsaved (the exit's final save takes them). Safe to call when not started.
    void Stop();

    // A change was committed (also callable for a change made another way).
    void ChangeMade();
    // True when every committed change is in the data file.
    bool IsCurrent() const;
    // Marks the data file as holding everything (after a save made another way).
    void MarkCurrent();

    // Waits until the data file is current or the time is up; for tests and benchmarks.
    bool WaitUntilCurrent(std::chrono::milliseconds limit);
    // Number of saves completed since the start; for tests and benchmarks.
    std::uint64_t SavesDone() const;

    // How long the worker waits after a change for more to come, and before retrying a
    // failed save.
    static constexpr std::chrono::milliseconds kQuietDelay{250};
    static constexpr std::chrono::milliseconds kRetryDelay{5000};

private:
    void Run();
    // Copies the database and writes the data file; errno on failure, -1 when stopped.
    int SaveOnce();
    // Copies the database into `copy` in small steps; errno on failure, -1 when stopped.
    int CopyDatabase(sqlite3* copy);
    bool StopRequested() const;

    const BlowfishCipher& m_cipher;
    sqlite3* m_db = nullptr;
    std::string m_path;
    FailureHandler m_onFailure;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_worker;
    bool m_stop = false;
    bool m_failureReported = false;
    std::uint64_t m_changes = 0;  // committed changes counted so far
    std::uint64_t m_saved = 0;    // changes known to be in the data file
    std::uint64_t m_savesDone = 0;
};
