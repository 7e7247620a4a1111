#include "engine/SchemaUpgrade.h"

#include <sqlite3.h>

namespace schemaupgrade {

namespace {

const char* const kSyncTables[] = {"category", "subject", "exam", "question", "session", "operator", "book"};

// Step 1: a local DELETE of a synchronised row (while "trg" is 'on') becomes
// flag_deleted = 1, which the stamping trigger stamps like any change, and the row
// stays. So a deletion reaches the server as an ordinary change, and a key missing at a
// station only means the station lost the row. Rows stored from the server ('trg'
// 'off') are never deleted this way; every read of live data filters flag_deleted.
std::string DeletionTriggers() {
    std::string sql;
    for (const char* table : kSyncTables) {
        const std::string t = table;
        sql += "CREATE TRIGGER IF NOT EXISTS " + t + "_delete_as_flag BEFORE DELETE ON " + t +
               " WHEN (SELECT value FROM sett WHERE param = 'trg') = 'on' BEGIN "
               "UPDATE " + t + " SET flag_deleted = 1 WHERE key = OLD.key AND flag_deleted IS NOT 1; "
               "SELECT RAISE(IGNORE); END;";
    }
    return sql;
}

// Step 2: the start of a test reads key, theme and category list of every live question
// in key order. Without this index SQLite walks the whole table, whose rows sit among
// the pages of the pictures; the index holds just those columns, in that order.
const char kQuestionPoolIndex[] =
    "CREATE INDEX IF NOT EXISTS question_pool ON question(key, key_subj, arr_key_category, "
    "flag_deleted) WHERE flag_deleted = 0;";

bool Exec(sqlite3* db, const std::string& sql, std::string& error) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    error = message != nullptr ? message : "SQLite error";
    sqlite3_free(message);
    return false;
}

int Version(sqlite3* db) {
    sqlite3_stmt* statement = nullptr;
    int version = -1;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version;", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        version = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    return version;
}

}  // namespace

bool Upgrade(sqlite3* db, std::string& error) {
    const int version = Version(db);
    if (version < 0) {
        error = "cannot read the database's version";
        return false;
    }
    if (version >= kCurrentVersion)
        return true;
    if (!Exec(db, "SAVEPOINT schema_upgrade;", error))
        return false;
    bool ok = true;
    if (version < 1)
        ok = Exec(db, DeletionTriggers(), error);
    if (version < 2)
        ok = ok && Exec(db, kQuestionPoolIndex, error);
    ok = ok && Exec(db, "PRAGMA user_version = " + std::to_string(kCurrentVersion) + ";", error);
    std::string ignored;
    Exec(db, ok ? "RELEASE schema_upgrade;" : "ROLLBACK TO schema_upgrade; RELEASE schema_upgrade;", ignored);
    return ok;
}

}  // namespace schemaupgrade
