#include "network/SyncHandlers.h"

#include "engine/CEngine.h"
#include "engine/TextUtil.h"
#include "network/SyncStatements.h"

#include <sqlite3.h>
#include <wx/log.h>

#include <map>

namespace synchandlers {

namespace {
// Path of a library document named by a row's `file`; empty when the name is not a
// plain file name, so that nothing outside "db_files" is ever read or written.
wxString DocumentPath(const std::string& file) {
    if (!text::IsPlainFileName(file))
        return {};
    // A name that is not UTF-8 converts to nothing, which would name the folder itself.
    const wxString name = CEngine::FromUtf8(file);
    if (name.empty())
        return {};
    return platform::ProgramFile("db_files", name);
}

std::string Field(const Row& row, const char* name) {
    const auto found = row.find(name);
    return found == row.end() ? std::string() : found->second;
}

// The statements of one stored message, each compiled once and run with its values
// bound as received: thousands of rows share a handful of statement shapes, and
// compiling them (with the stamping triggers they carry) would cost far more than
// running them. A failure is reported as the engine reports it, with the statement
// shown as text.
class PreparedStatements {
public:
    explicit PreparedStatements(CEngine& engine) : m_engine(engine) {}
    ~PreparedStatements() {
        for (auto& entry : m_cache)
            sqlite3_finalize(entry.second);
    }

    // Runs a query and tells whether it yielded a row; a failure ends the program.
    bool HasRow(const syncdata::BoundStatement& query) {
        int rc = SQLITE_ERROR;
        sqlite3_stmt* statement = Bind(query, rc);
        if (statement != nullptr)
            rc = sqlite3_step(statement);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            m_engine.FailIntegrity(CEngine::FromUtf8(query.Text()));
        sqlite3_reset(statement);
        return rc == SQLITE_ROW;
    }

    // Runs a statement; a failure shows the engine's two messages.
    void Execute(const syncdata::BoundStatement& bound) {
        int rc = SQLITE_ERROR;
        sqlite3_stmt* statement = Bind(bound, rc);
        if (statement != nullptr)
            rc = sqlite3_step(statement);
        sqlite3_reset(statement);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW)
            m_engine.ReportFailedStatement(CEngine::FromUtf8(bound.Text()), rc);
    }

private:
    sqlite3_stmt* Bind(const syncdata::BoundStatement& bound, int& rc) {
        sqlite3_stmt*& statement = m_cache[bound.sql];
        if (statement == nullptr) {
            rc = sqlite3_prepare_v2(m_engine.m_db, bound.sql.c_str(), -1, &statement, nullptr);
            if (rc != SQLITE_OK) {
                m_cache.erase(bound.sql);
                return nullptr;
            }
        }
        sqlite3_clear_bindings(statement);
        for (std::size_t i = 0; i < bound.values.size(); ++i)
            sqlite3_bind_text(statement, int(i + 1), bound.values[i].data(),
                              int(bound.values[i].size()), SQLITE_TRANSIENT);
        return statement;
    }

    CEngine& m_engine;
    std::map<std::string, sqlite3_stmt*> m_cache;
};
}  // namespace

bool AnswerGetEntity(const Row& request, Row& answerHeader, Rows& answerRows) {
    const std::string table = Field(request, "tname");
    const std::string keys = Field(request, "keys");
    if (keys.empty() || !syncdata::IsSyncTable(table))
        return false;
    const std::string query = syncdata::EntityQuery(table, keys);
    if (query.empty())
        return false;
    CEngine::Get().Query(CEngine::FromUtf8(query), answerRows);
    if (answerRows.empty())
        return false;
    answerHeader.clear();
    answerHeader["target"] = "set_entity";
    answerHeader["tname"] = table;
    if (table == "book") {
        for (Row& row : answerRows) {
            const wxString path = DocumentPath(row["file"]);
            if (!path.empty())
                row["file_content"] = CEngine::ReadFileAsHex(path);
        }
    }
    return true;
}

namespace {
// Updates the rows whose key exists and inserts the others, writing library documents.
void StoreRows(CEngine& engine, const std::string& table, const Rows& rows) {
    PreparedStatements statements(engine);
    for (const Row& row : rows) {
        // A row that no statement can hold whole is left out, its document too.
        if (!syncdata::FitsInStatements(row))
            continue;
        const syncdata::BoundStatement statement =
            statements.HasRow(syncdata::ExistsQueryBound(table, row))
                ? syncdata::UpdateStatementBound(table, row)
                : syncdata::InsertStatementBound(table, row);
        if (!statement.empty())
            statements.Execute(statement);
        if (table == "book") {
            const wxString path = DocumentPath(Field(row, "file"));
            if (!path.empty()) {
                // A document that cannot be written (a name too long for the file
                // system, say) leaves the previous file or none, without an error box
                // of the toolkit's own.
                wxLogNull quiet;
                CEngine::WriteHexToFile(path, Field(row, "file_content"));
            }
        }
    }
}
}  // namespace

bool StoreSetEntity(const Row& header, const Rows& rows) {
    const std::string table = Field(header, "tname");
    if (!syncdata::IsSyncTable(table))
        return false;
    CEngine& engine = CEngine::Get();
    engine.Execute("REPLACE INTO sett(param, value) VALUES('trg', 'off');");
    engine.Execute("BEGIN;");
    StoreRows(engine, table, rows);
    engine.Execute("END;");
    engine.Execute("REPLACE INTO sett(param, value) VALUES('trg', 'on');");
    return true;
}

}  // namespace synchandlers
