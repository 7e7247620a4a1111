// The server's store in one SQLite database (WAL mode) in the data folder, with library
// documents as files in its "documents" subfolder.
#pragma once

#include "SyncStore.h"

#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace tarvilserver {

class SqliteSyncStore : public SyncStore {
public:
    // Opens (creating if needed) the store in `folder`; check IsOpen() and Error().
    explicit SqliteSyncStore(const std::string& folder);
    ~SqliteSyncStore() override;
    SqliteSyncStore(const SqliteSyncStore&) = delete;
    SqliteSyncStore& operator=(const SqliteSyncStore&) = delete;

    bool IsOpen() const { return m_db != nullptr; }
    const std::string& Error() const { return m_error; }

    void Begin() override;
    void Commit() override;
    void Rollback() override;

    std::map<long long, std::string> Stamps(const std::string& table) override;
    bool ReadRow(const std::string& table, long long key, StoredRow& row) override;
    void WriteRow(const std::string& table, long long key, const StoredRow& row) override;
    bool KnownStamp(const std::string& table, long long key, const std::string& upd) override;

    std::vector<StationLink> Links(const std::string& station, const std::string& table) override;
    void WriteLink(const std::string& station, const std::string& table,
                   const StationLink& link) override;

    std::map<long long, std::string> SessionStamps(const std::string& station) override;
    void WriteSession(const StoredSession& session) override;
    std::vector<StoredSession> SessionsOfDay(const std::string& date,
                                             const std::string& station) override;

    std::string SaveDocument(long long key, const std::string& bytes) override;
    bool LoadDocument(const std::string& name, std::string& bytes) override;

    void RecordConflict(const Conflict& conflict) override;
    std::vector<Conflict> Conflicts() override;

    // Removes document files that no row names (left by a message that was never
    // committed); called at start.
    void RemoveStrayDocuments();

private:
    class Statement;
    bool Exec(const char* sql);
    sqlite3_stmt* Prepare(const char* sql);

    sqlite3* m_db = nullptr;
    std::map<std::string, sqlite3_stmt*> m_statements;  // compiled once, by text
    std::string m_folder;
    std::string m_documents;
    std::string m_error;
};

// The fields of a row as one byte string, and back (false for a damaged text).
std::string PackFields(const Row& fields);
bool UnpackFields(const std::string& packed, Row& fields);

}  // namespace tarvilserver
