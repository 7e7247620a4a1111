// What the synchronisation server keeps, behind one small interface so that another
// database engine can take SQLite's place. Keys are integers; every text is kept as
// received and never becomes part of a statement or a path.
#pragma once

#include "engine/Row.h"

#include <map>
#include <string>
#include <vector>

namespace tarvilserver {

// The centre's copy of one content row. `fields` are the row's columns except `key`;
// `upd` is its current stamp (empty for a key that is reserved while its row is still
// on the way from a station); `document` names the stored library document, if any.
struct StoredRow {
    std::string upd;
    Row fields;
    std::string document;
};

// Which station key stands for which of the centre's keys at one station, and the stamp
// on which the station and the centre last agreed (empty: not yet).
struct StationLink {
    long long stationKey = 0;
    long long serverKey = 0;
    std::string agreed;
};

// One examination session as kept for its station.
struct StoredSession {
    std::string station;
    long long key = 0;
    Row fields;  // every column but `key`, `upd` included
};

// A row changed on both sides since they last agreed: both versions are kept.
struct Conflict {
    std::string station;
    std::string table;
    long long serverKey = 0;
    std::string kept;  // "station" or "server"
    std::string serverUpd;
    Row serverFields;
    std::string stationUpd;
    Row stationFields;
};

class SyncStore {
public:
    virtual ~SyncStore() = default;

    // One unit of work per received message: everything between Begin and Commit is
    // kept together or not at all. Rollback abandons it.
    virtual void Begin() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;

    // Current stamps of every content row of a table, by the centre's key.
    virtual std::map<long long, std::string> Stamps(const std::string& table) = 0;
    virtual bool ReadRow(const std::string& table, long long key, StoredRow& row) = 0;
    // Writes the row and remembers its stamp as one the centre has held.
    virtual void WriteRow(const std::string& table, long long key, const StoredRow& row) = 0;
    // Whether the centre ever held this stamp for this row.
    virtual bool KnownStamp(const std::string& table, long long key, const std::string& upd) = 0;

    virtual std::vector<StationLink> Links(const std::string& station, const std::string& table) = 0;
    virtual void WriteLink(const std::string& station, const std::string& table,
                           const StationLink& link) = 0;

    // Stamps of a station's sessions, by the station's key.
    virtual std::map<long long, std::string> SessionStamps(const std::string& station) = 0;
    virtual void WriteSession(const StoredSession& session) = 0;
    // Live sessions whose local start date is `date` ("YYYY-MM-DD"), of one station or
    // (empty name) of all, ordered by station and trainee.
    virtual std::vector<StoredSession> SessionsOfDay(const std::string& date,
                                                     const std::string& station) = 0;

    // Keeps a library document and returns the name under which it is kept (made by the
    // store, never taken from what was received); empty on failure.
    virtual std::string SaveDocument(long long key, const std::string& bytes) = 0;
    virtual bool LoadDocument(const std::string& name, std::string& bytes) = 0;

    virtual void RecordConflict(const Conflict& conflict) = 0;
    virtual std::vector<Conflict> Conflicts() = 0;
};

}  // namespace tarvilserver
