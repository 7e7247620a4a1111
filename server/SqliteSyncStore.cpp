/*
 * Implements the sync store on one SQLite database in the data folder, with a "documents" folder
 * beside it. Content rows are kept per table and key, with their update stamp, packed fields and
 * an optional document file name. The history table remembers every stamp ever written to a row.
 * The link table maps each station's keys to the server's. The session table holds the stations'
 * sessions, with date_begin and flag_deleted pulled out for querying, and the conflict table logs
 * both sides of a disagreement. Statements are compiled once and cached. Transactions are left to
 * the caller through Begin, Commit and Rollback.
 */
#include "SqliteSyncStore.h"

#include "engine/FileIo.h"
#include "engine/TextUtil.h"

#include <sodium.h>
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>

namespace tarvilserver {

namespace {

// Every table except conflict is WITHOUT ROWID and so stored in primary-key order. In conflict, id
// gives the insertion order and "at" a UTC time with milliseconds.
const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS content ("
    "  tname TEXT NOT NULL, gkey INTEGER NOT NULL, upd TEXT NOT NULL, fields BLOB NOT NULL,"
    "  document TEXT NOT NULL DEFAULT '', PRIMARY KEY (tname, gkey)) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS history ("
    "  tname TEXT NOT NULL, gkey INTEGER NOT NULL, upd TEXT NOT NULL,"
    "  PRIMARY KEY (tname, gkey, upd)) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS link ("
    "  station TEXT NOT NULL, tname TEXT NOT NULL, skey INTEGER NOT NULL,"
    "  gkey INTEGER NOT NULL, agreed TEXT NOT NULL,"
    "  PRIMARY KEY (station, tname, skey)) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS session ("
    "  station TEXT NOT NULL, skey INTEGER NOT NULL, upd TEXT NOT NULL,"
    "  date_begin REAL, flag_deleted INTEGER NOT NULL DEFAULT 0, fields BLOB NOT NULL,"
    "  PRIMARY KEY (station, skey)) WITHOUT ROWID;"
    "CREATE INDEX IF NOT EXISTS session_begin ON session(date_begin);"
    "CREATE TABLE IF NOT EXISTS conflict ("
    "  id INTEGER PRIMARY KEY, at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),"
    "  station TEXT NOT NULL, tname TEXT NOT NULL, gkey INTEGER NOT NULL, kept TEXT NOT NULL,"
    "  server_upd TEXT NOT NULL, server_fields BLOB NOT NULL,"
    "  station_upd TEXT NOT NULL, station_fields BLOB NOT NULL);";

// Writes the length as four bytes, least significant first: 300 becomes 0x2C 0x01 0x00 0x00.
void PutLength(std::string& out, std::size_t length) {
    const auto value = static_cast<std::uint32_t>(length);
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

bool GetLength(const std::string& in, std::size_t& position, std::size_t& length) {
    // Callers keep position at or below size, so this subtraction cannot wrap.
    if (in.size() - position < 4)
        return false;
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= std::uint32_t(static_cast<unsigned char>(in[position + i])) << (8 * i);
    position += 4;
    length = value;
    // A length that runs past the end gives false, so a truncated blob fails instead of being read
    // beyond its end.
    return in.size() - position >= length;
}

std::string ColumnText(sqlite3_stmt* statement, int column) {
    const void* data = sqlite3_column_blob(statement, column);
    const int size = sqlite3_column_bytes(statement, column);
    // A NULL column and an empty blob both come back as an empty string. Reading the column as a
    // blob keeps any zero bytes inside it.
    return data == nullptr ? std::string() : std::string(static_cast<const char*>(data), size);
}

}  // namespace

// Each field is written as name length, name, value length, value, in the Row's iteration order.
// An empty row packs to an empty string, which UnpackFields reads back as an empty row.
std::string PackFields(const Row& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        PutLength(out, name.size());
        out += name;
        PutLength(out, value.size());
        out += value;
    }
    return out;
}

bool UnpackFields(const std::string& packed, Row& fields) {
    // A later duplicate name overwrites an earlier one. On failure, fields holds whatever was read
    // before the bad length.
    fields.clear();
    std::size_t position = 0;
    while (position < packed.size()) {
        std::size_t length = 0;
        if (!GetLength(packed, position, length))
            return false;
        std::string name = packed.substr(position, length);
        position += length;
        if (!GetLength(packed, position, length))
            return false;
        fields[name] = packed.substr(position, length);
        position += length;
    }
    return true;
}

// A compiled statement, reset and cleared when it goes out of scope.
class SqliteSyncStore::Statement {
public:
    Statement(SqliteSyncStore& store, const char* sql) : m_statement(store.Prepare(sql)) {}
    // Resetting and clearing leaves the cached statement ready for its next user. Because the
    // compiled statement is shared for one SQL text, two Statement objects with the same text must
    // not be alive at the same time.
    ~Statement() {
        if (m_statement != nullptr) {
            sqlite3_reset(m_statement);
            sqlite3_clear_bindings(m_statement);
        }
    }
    Statement& Bind(const std::string& value) {
        // Parameters are numbered from 1 in the order of the Bind calls. SQLITE_TRANSIENT makes
        // SQLite copy the bytes, so temporaries such as the result of PackFields can be bound.
        sqlite3_bind_text(m_statement, ++m_index, value.data(), int(value.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& BindBlob(const std::string& value) {
        sqlite3_bind_blob(m_statement, ++m_index, value.data(), int(value.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& Bind(long long value) {
        sqlite3_bind_int64(m_statement, ++m_index, value);
        return *this;
    }
    Statement& BindReal(double value) {
        sqlite3_bind_double(m_statement, ++m_index, value);
        return *this;
    }
    // Only a result row counts: SQLITE_DONE, an error and a missing statement all give false.
    bool Step() { return m_statement != nullptr && sqlite3_step(m_statement) == SQLITE_ROW; }
    std::string Text(int column) const { return ColumnText(m_statement, column); }
    long long Int(int column) const { return sqlite3_column_int64(m_statement, column); }

private:
    sqlite3_stmt* m_statement;
    int m_index = 0;
};

SqliteSyncStore::SqliteSyncStore(const std::string& folder)
    : m_folder(folder), m_documents(folder + "/documents") {
    std::error_code ec;
    // Creating the documents folder also creates the data folder above it.
    std::filesystem::create_directories(m_documents, ec);
    if (ec) {
        m_error = "cannot create " + m_documents + ": " + ec.message();
        return;
    }
    const std::string path = folder + "/store.sqlite";
    if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        // sqlite3_open_v2 may return a handle even when it fails, so the handle is closed and
        // cleared here.
        m_error = "cannot open " + path + ": " + sqlite3_errmsg(m_db);
        sqlite3_close(m_db);
        m_db = nullptr;
        return;
    }
    // Another connection's lock is waited on for up to 5 s before a call fails with SQLITE_BUSY.
    sqlite3_busy_timeout(m_db, 5000);
    // WAL lets readers go on during a write, and synchronous=NORMAL is the usual pairing with WAL.
    // If setup fails, m_db becomes null: every Prepare then returns null, reads come back empty,
    // and m_error holds the reason.
    if (!Exec("PRAGMA journal_mode=WAL;") || !Exec("PRAGMA synchronous=NORMAL;") || !Exec(kSchema)) {
        sqlite3_close(m_db);
        m_db = nullptr;
    }
}

SqliteSyncStore::~SqliteSyncStore() {
    if (m_db == nullptr)
        return;
    // Cached statements are finalized before the connection is closed.
    for (auto& entry : m_statements)
        sqlite3_finalize(entry.second);
    sqlite3_close(m_db);
}

bool SqliteSyncStore::Exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        m_error = message != nullptr ? message : "SQLite error";
        sqlite3_free(message);
        return false;
    }
    return true;
}

sqlite3_stmt* SqliteSyncStore::Prepare(const char* sql) {
    if (m_db == nullptr)
        return nullptr;
    sqlite3_stmt*& statement = m_statements[sql];
    // A failed prepare leaves a null entry in the cache, so the next call with the same SQL tries
    // to prepare it again.
    if (statement == nullptr && sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        m_error = sqlite3_errmsg(m_db);
        statement = nullptr;
    }
    return statement;
}

// BEGIN IMMEDIATE takes the write lock at once instead of on the first write. Failures of these
// three calls show only in m_error.
void SqliteSyncStore::Begin() { Exec("BEGIN IMMEDIATE;"); }
void SqliteSyncStore::Commit() { Exec("COMMIT;"); }
void SqliteSyncStore::Rollback() { Exec("ROLLBACK;"); }

std::map<long long, std::string> SqliteSyncStore::Stamps(const std::string& table) {
    std::map<long long, std::string> stamps;
    Statement query(*this, "SELECT gkey, upd FROM content WHERE tname = ?;");
    query.Bind(table);
    while (query.Step())
        stamps[query.Int(0)] = query.Text(1);
    return stamps;
}

bool SqliteSyncStore::ReadRow(const std::string& table, long long key, StoredRow& row) {
    Statement query(*this, "SELECT upd, fields, document FROM content WHERE tname = ? AND gkey = ?;");
    query.Bind(table).Bind(key);
    if (!query.Step())
        return false;
    row.upd = query.Text(0);
    row.document = query.Text(2);
    // upd and document are filled in even when the fields fail to unpack.
    return UnpackFields(query.Text(1), row.fields);
}

void SqliteSyncStore::WriteRow(const std::string& table, long long key, const StoredRow& row) {
    Statement write(*this,
                    "REPLACE INTO content (tname, gkey, upd, fields, document) VALUES (?, ?, ?, ?, ?);");
    // REPLACE overwrites the whole row, so the document name must be passed every time or it is
    // cleared.
    write.Bind(table).Bind(key).Bind(row.upd).BindBlob(PackFields(row.fields)).Bind(row.document);
    write.Step();
    // A stamp written to history is never deleted anywhere in this class. KnownStamp can therefore
    // tell whether a stamp was ever written for this row, not only whether it is the current one.
    if (!row.upd.empty()) {
        Statement remember(*this, "INSERT OR IGNORE INTO history (tname, gkey, upd) VALUES (?, ?, ?);");
        remember.Bind(table).Bind(key).Bind(row.upd);
        remember.Step();
    }
}

bool SqliteSyncStore::KnownStamp(const std::string& table, long long key, const std::string& upd) {
    Statement query(*this, "SELECT 1 FROM history WHERE tname = ? AND gkey = ? AND upd = ?;");
    query.Bind(table).Bind(key).Bind(upd);
    return query.Step();
}

std::vector<StationLink> SqliteSyncStore::Links(const std::string& station, const std::string& table) {
    std::vector<StationLink> links;
    Statement query(*this, "SELECT skey, gkey, agreed FROM link WHERE station = ? AND tname = ?;");
    query.Bind(station).Bind(table);
    while (query.Step())
        links.push_back({query.Int(0), query.Int(1), query.Text(2)});
    return links;
}

void SqliteSyncStore::WriteLink(const std::string& station, const std::string& table,
                                const StationLink& link) {
    Statement write(*this,
                    "REPLACE INTO link (station, tname, skey, gkey, agreed) VALUES (?, ?, ?, ?, ?);");
    // The link is keyed by station, table and station key, so writing it again moves that station
    // key to a new server key.
    write.Bind(station).Bind(table).Bind(link.stationKey).Bind(link.serverKey).Bind(link.agreed);
    write.Step();
}

std::map<long long, std::string> SqliteSyncStore::SessionStamps(const std::string& station) {
    std::map<long long, std::string> stamps;
    Statement query(*this, "SELECT skey, upd FROM session WHERE station = ?;");
    query.Bind(station);
    while (query.Step())
        stamps[query.Int(0)] = query.Text(1);
    return stamps;
}

void SqliteSyncStore::WriteSession(const StoredSession& session) {
    // A field the session lacks is bound as empty text.
    const auto field = [&](const char* name) {
        const auto found = session.fields.find(name);
        return found == session.fields.end() ? std::string() : found->second;
    };
    Statement write(*this,
                    "REPLACE INTO session (station, skey, upd, date_begin, flag_deleted, fields) "
                    "VALUES (?, ?, ?, CAST(? AS REAL), CAST(? AS INTEGER), ?);");
    write.Bind(session.station).Bind(session.key).Bind(field("upd")).Bind(field("date_begin"))
        .Bind(field("flag_deleted")).BindBlob(PackFields(session.fields));
    write.Step();
}

std::vector<StoredSession> SqliteSyncStore::SessionsOfDay(const std::string& date,
                                                          const std::string& station) {
    // The window on date_begin (a UTC Julian day, indexed) reaches half a day beyond the
    // local day at both ends, more than any time-zone offset; the local date decides.
    Statement query(*this,
                    "SELECT station, skey, fields FROM session WHERE flag_deleted = 0 "
                    "AND date_begin >= julianday(?1, 'utc') - 0.5 "
                    "AND date_begin < julianday(?1, 'utc') + 1.5 "
                    "AND DATE(date_begin, 'localtime') = ?1 AND (?2 = '' OR station = ?2) "
                    "ORDER BY station, skey;");
    // ?1 and ?2 are numbered parameters, so binding the date and the station once serves each of
    // their uses. A session begun at 08:00 local time in UTC+10 has its date_begin at 22:00 UTC
    // the day before, still inside the window.
    query.Bind(date).Bind(station);
    std::vector<StoredSession> sessions;
    while (query.Step()) {
        StoredSession session;
        session.station = query.Text(0);
        session.key = query.Int(1);
        // A session whose fields do not unpack is left out of the journal.
        if (UnpackFields(query.Text(2), session.fields))
            sessions.push_back(std::move(session));
    }
    return sessions;
}

std::string SqliteSyncStore::SaveDocument(long long key, const std::string& bytes) {
    // Named by the row's key and a digest of the content: a new version never replaces
    // a file that a committed row still names.
    unsigned char digest[16];
    // crypto_generichash (BLAKE2b) with a 16-byte output, hex-encoded, gives a name of the form
    // "<key>-<32 hex digits>". Saving the same bytes for the same key again rewrites the same
    // file.
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(bytes.data()),
                       bytes.size(), nullptr, 0);
    const std::string name = std::to_string(key) + "-" + text::HexEncode(digest, sizeof digest);
    std::string error;
    if (!fileio::WriteFileAtomically(m_documents + "/" + name,
                                     fileio::Bytes(bytes.begin(), bytes.end()), error)) {
        m_error = error;
        // An empty name tells the caller that the save failed; m_error holds why.
        return {};
    }
    return name;
}

bool SqliteSyncStore::LoadDocument(const std::string& name, std::string& bytes) {
    if (!text::IsPlainFileName(name))
        return false;
    fileio::Bytes content;
    if (!fileio::ReadWholeFile(m_documents + "/" + name, content))
        return false;
    bytes.assign(content.begin(), content.end());
    return true;
}

void SqliteSyncStore::RemoveStrayDocuments() {
    std::set<std::string> named;
    {
        // The query's scope ends before any file is touched, so the statement is reset first. A
        // file saved by SaveDocument but not yet named by a written row would be deleted, so this
        // must not run between the two.
        Statement query(*this, "SELECT document FROM content WHERE document <> '';");
        while (query.Step())
            named.insert(query.Text(0));
    }
    std::error_code ec;
    // An error while listing ends the loop; an error while removing a file moves on to the next
    // one.
    for (const auto& entry : std::filesystem::directory_iterator(m_documents, ec)) {
        const std::string name = entry.path().filename().string();
        if (named.count(name) == 0)
            std::filesystem::remove(entry.path(), ec);
    }
}

void SqliteSyncStore::RecordConflict(const Conflict& conflict) {
    // id and at are filled in by their column defaults.
    Statement write(*this,
                    "INSERT INTO conflict (station, tname, gkey, kept, server_upd, server_fields, "
                    "station_upd, station_fields) VALUES (?, ?, ?, ?, ?, ?, ?, ?);");
    write.Bind(conflict.station).Bind(conflict.table).Bind(conflict.serverKey).Bind(conflict.kept)
        .Bind(conflict.serverUpd).BindBlob(PackFields(conflict.serverFields))
        .Bind(conflict.stationUpd).BindBlob(PackFields(conflict.stationFields));
    write.Step();
}

std::vector<Conflict> SqliteSyncStore::Conflicts() {
    std::vector<Conflict> conflicts;
    Statement query(*this,
                    "SELECT station, tname, gkey, kept, server_upd, server_fields, station_upd, "
                    "station_fields FROM conflict ORDER BY id;");
    while (query.Step()) {
        Conflict c;
        c.station = query.Text(0);
        c.table = query.Text(1);
        c.serverKey = query.Int(2);
        c.kept = query.Text(3);
        c.serverUpd = query.Text(4);
        // Fields that fail to unpack are kept partly filled rather than the conflict being
        // dropped.
        UnpackFields(query.Text(5), c.serverFields);
        c.stationUpd = query.Text(6);
        UnpackFields(query.Text(7), c.stationFields);
        conflicts.push_back(std::move(c));
    }
    return conflicts;
}

}  // namespace tarvilserver
