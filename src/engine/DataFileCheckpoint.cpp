#include "engine/DataFileCheckpoint.h"

#include "engine/BlowfishCipher.h"
#include "engine/DataFileFormat.h"
#include "engine/FileIo.h"
#include "engine/SystemHints.h"

#include <sqlite3.h>



namespace {
// Pages copied per step of the backup. A step holds the program's database connection,
// so its statements wait for at most one step: a few tenths of a millisecond, short
// enough that the worker is rarely descheduled while holding it.
constexpr int kPagesPerStep = 32;

// The copy lives in an in-memory database of SQLite's memdb kind, whose image is one
// contiguous buffer that can be read without another copy.
sqlite3* OpenMemoryCopy() {
    sqlite3* copy = nullptr;
    if (sqlite3_open_v2("file:checkpoint?vfs=memdb", &copy,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI |
                            SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        sqlite3_close(copy);
        return nullptr;
    }
    // memdb stops at 1 GiB by default; let it hold whatever the data file can.
    sqlite3_int64 limit = sqlite3_int64(datafile::kMaxDatabaseBytes) + 65536;
    sqlite3_file_control(copy, "main", SQLITE_FCNTL_SIZE_LIMIT, &limit);
    return copy;
}

// Gives the memory of a piece of the copy that has been written back to the system at
// once: freeing a copy of 100 MB in one go holds the process's memory map long enough
// to stall the window's thread.
void ReleaseWrittenPages(unsigned char* image, std::size_t size, const unsigned char* data,
                         std::size_t length) {
    if (data < image || data + length > image + size)
        return;  // a block made apart from the copy
    systemhints::ReleasePages(const_cast<unsigned char*>(data), length);
}
}  // namespace

DataFileCheckpoint::DataFileCheckpoint(const BlowfishCipher& cipher) : m_cipher(cipher) {}

DataFileCheckpoint::~DataFileCheckpoint() {
    Stop();
}

void DataFileCheckpoint::Start(sqlite3* db, const std::string& dataFilePath,
                               FailureHandler onFailure) {
    Stop();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_db = db;
    m_path = dataFilePath;
    m_onFailure = std::move(onFailure);
    m_stop = false;
    m_failureReported = false;
    m_worker = std::thread(&DataFileCheckpoint::Run, this);
}

void DataFileCheckpoint::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_worker.joinable())
        m_worker.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_db = nullptr;
}

void DataFileCheckpoint::ChangeMade() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_changes;
    }
    m_wake.notify_all();
}

bool DataFileCheckpoint::IsCurrent() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_saved == m_changes;
}

void DataFileCheckpoint::MarkCurrent() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_saved = m_changes;
    }
    m_wake.notify_all();
}

bool DataFileCheckpoint::WaitUntilCurrent(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_wake.wait_for(lock, limit, [this] { return m_saved == m_changes; });
}

std::uint64_t DataFileCheckpoint::SavesDone() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_savesDone;
}

bool DataFileCheckpoint::StopRequested() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stop;
}

void DataFileCheckpoint::Run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || m_changes != m_saved; });
        // A burst of statements (an answer is two) ends before the copy is taken.
        if (m_wake.wait_for(lock, kQuietDelay, [this] { return m_stop; }))
            return;
        const std::uint64_t covered = m_changes;
        lock.unlock();
        const int result = SaveOnce();
        lock.lock();
        if (result < 0)
            return;  // stopped half-way
        if (result == 0) {
            if (covered > m_saved)
                m_saved = covered;
            ++m_savesDone;
            m_failureReported = false;
            lock.unlock();
            m_wake.notify_all();
            lock.lock();
            continue;
        }
        if (!m_failureReported && m_onFailure) {
            m_failureReported = true;
            FailureHandler report = m_onFailure;
            lock.unlock();
            report(result);
            lock.lock();
        }
        if (m_wake.wait_for(lock, kRetryDelay, [this] { return m_stop; }))
            return;
    }
}

int DataFileCheckpoint::SaveOnce() {
    sqlite3* copy = OpenMemoryCopy();
    if (copy == nullptr)
        return ENOMEM;
    const int copied = CopyDatabase(copy);
    if (copied != 0) {
        sqlite3_close(copy);
        return copied;
    }
    sqlite3_int64 size = 0;
    unsigned char* image = sqlite3_serialize(copy, "main", &size, SQLITE_SERIALIZE_NOCOPY);
    unsigned char* owned = nullptr;
    if (image == nullptr && size > 0)
        image = owned = sqlite3_serialize(copy, "main", &size, 0);
    // A copy of a database that commits through a write-ahead log says so in its
    // header; the data file holds an ordinary database, whole in itself.
    if (image != nullptr && size >= 100 && image[18] == 2 && image[19] == 2)
        image[18] = image[19] = 1;
    int code = 0;
    if (image == nullptr && size > 0) {
        code = ENOMEM;
    } else if (std::uint64_t(size) > datafile::kMaxDatabaseBytes) {
        code = EFBIG;
    } else {
        // The copy is ours alone and thrown away after: it is enciphered where it lies.
        // That work, and the wait for the disk, give way to the window's thread.
        std::thread writer([&] {
            systemhints::LowerCurrentThreadPriority();
            std::string error;
            fileio::WriteFileAtomically(
                m_path,
                [&](const fileio::ChunkWriter& write) {
                    return datafile::EncodeInPlace(
                        m_cipher, image, std::uint64_t(size),
                        [&](const unsigned char* data, std::size_t length) {
                            if (!write(data, length))
                                return false;
                            ReleaseWrittenPages(image, std::size_t(size), data, length);
                            return true;
                        });
                },
                code, error);
        });
        writer.join();
    }
    sqlite3_free(owned);
    sqlite3_close(copy);
    return code;
}

int DataFileCheckpoint::CopyDatabase(sqlite3* copy) {
    sqlite3_backup* backup = sqlite3_backup_init(copy, "main", m_db, "main");
    if (backup == nullptr)
        return ENOMEM;
    sqlite3_mutex* connection = sqlite3_db_mutex(m_db);
    int rc = SQLITE_OK;
    for (;;) {
        // A short pause before every step: the step then begins on a fresh share of the
        // processor, and the program's own statements have the connection between steps.
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        if (StopRequested()) {
            sqlite3_backup_finish(backup);
            return -1;
        }
        // A step is taken only between transactions, so that the copy never holds half
        // of a batch; changes made by this connection between steps reach the copy too.
        sqlite3_mutex_enter(connection);
        const bool betweenTransactions = sqlite3_get_autocommit(m_db) != 0;
        if (betweenTransactions)
            rc = sqlite3_backup_step(backup, kPagesPerStep);
        sqlite3_mutex_leave(connection);
        if (!betweenTransactions) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        if (rc != SQLITE_OK && rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
            break;
    }
    sqlite3_backup_finish(backup);
    if (rc == SQLITE_DONE)
        return 0;
    return rc == SQLITE_NOMEM ? ENOMEM : EIO;
}
