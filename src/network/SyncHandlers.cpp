#include "network/SyncHandlers.h"

#include "engine/CEngine.h"
#include "engine/TextUtil.h"
#include "network/DocumentWriter.h"
#include "engine/SyncStatements.h"

#include <sqlite3.h>

#include <algorithm>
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

}  // namespace

EntityAnswer::EntityAnswer(const Row& request) : m_table(Field(request, "tname")) {
    if (!syncdata::IsSyncTable(m_table))
        return;
    m_keys = Field(request, "keys");
    if (!m_keys.empty() && m_keys.back() == ';')
        m_keys.pop_back();  // once
}

bool EntityAnswer::NextKeys(std::vector<std::string>& keys) {
    // As syncdata::EntityKeys, a piece at a time: splitting 100,000 keys at once would
    // hold the thread.
    keys.clear();
    while (keys.size() < kKeysPerQuery && m_next < m_keys.size()) {
        std::size_t end = m_keys.find(';', m_next);
        if (end == std::string::npos)
            end = m_keys.size();
        std::string key = m_keys.substr(m_next, end - m_next);
        m_next = end + 1;
        if (!key.empty() && key.find('\0') == std::string::npos)
            keys.push_back(std::move(key));
    }
    return !keys.empty();
}

bool EntityAnswer::Gather(std::chrono::steady_clock::time_point end) {
    std::vector<std::string> keys;
    while (NextKeys(keys)) {
        const std::string query = syncdata::EntityQuery(m_table, keys, 0, keys.size());
        CEngine::Get().QueryEach(CEngine::FromUtf8(query), [this](Row& row) {
            if (m_found.insert(row["key"]).second)
                m_rows.push_back(std::move(row));
        });
        if (std::chrono::steady_clock::now() >= end)
            return m_next >= m_keys.size();
    }
    return true;
}

bool EntityAnswer::Finish(Row& answerHeader, Rows& answerRows,
                          std::vector<DocumentToRead>& documents) {
    if (m_rows.empty())
        return false;
    answerRows = std::move(m_rows);
    answerHeader.clear();
    answerHeader["target"] = "set_entity";
    answerHeader["tname"] = m_table;
    documents.clear();
    if (m_table == "book") {
        for (std::size_t i = 0; i < answerRows.size(); ++i) {
            const wxString path = DocumentPath(answerRows[i]["file"]);
            if (!path.empty())
                documents.push_back({i, path.utf8_string()});
        }
    }
    return true;
}

bool AnswerGetEntity(const Row& request, Row& answerHeader, Rows& answerRows,
                     std::vector<DocumentToRead>* documents) {
    EntityAnswer answer(request);
    if (!answer.Accepted())
        return false;
    answer.Gather(std::chrono::steady_clock::time_point::max());
    std::vector<DocumentToRead> paths;
    if (!answer.Finish(answerHeader, answerRows, paths))
        return false;
    if (documents != nullptr)
        *documents = std::move(paths);
    else
        ReadDocuments(paths, answerRows);
    return true;
}

void ReadDocuments(const std::vector<DocumentToRead>& documents, Rows& rows) {
    for (const DocumentToRead& document : documents) {
        if (document.row < rows.size())
            rows[document.row]["file_content"] = CEngine::ReadFileAsHex(wxString::FromUTF8(document.path));
    }
}

// The statements of one slice, each compiled once and run with its values bound as
// received: thousands of rows share a handful of statement shapes, and compiling them
// (with the stamping triggers they carry) would cost far more than running them.
class SetEntityStore::PreparedStatements {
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

    // Runs a statement; its SQLite result code (SQLITE_DONE on success).
    int Execute(const syncdata::BoundStatement& bound) {
        int rc = SQLITE_ERROR;
        sqlite3_stmt* statement = Bind(bound, rc);
        if (statement != nullptr)
            rc = sqlite3_step(statement);
        sqlite3_reset(statement);
        return rc == SQLITE_ROW ? SQLITE_DONE : rc;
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

SetEntityStore::SetEntityStore(const Row& header, Rows rows, DocumentWriter* writer)
    : m_engine(CEngine::Get()), m_writer(writer), m_table(Field(header, "tname")),
      m_rows(std::move(rows)), m_total(m_rows.size()) {
    m_accepted = syncdata::IsSyncTable(m_table);
    if (!m_accepted)
        return;
    Rows columns;
    m_engine.Query(CEngine::FromUtf8("PRAGMA table_info(" + m_table + ");"), columns);
    for (Row& column : columns)
        m_columns.insert(column["name"]);
}

SetEntityStore::~SetEntityStore() = default;

void SetEntityStore::BeginStoring(CEngine& engine) {
    // Received rows are committed without waiting for the disk: a wait that takes tens
    // to hundreds of milliseconds on a busy machine, on the window's thread. With the
    // write-ahead log a power cut can then lose the last of them, never damage the
    // database, and the server sends them again, since the station reports its keys
    // and stamps at every connection. The program's own changes (examination records
    // among them) are still committed with the log on disk, and so is every received
    // row before them.
    if (engine.UsesWriteAheadLog())
        sqlite3_exec(engine.m_db, "PRAGMA synchronous = NORMAL;", nullptr, nullptr, nullptr);
    // Stamping is off only inside the transaction: a local change made between two
    // slices is stamped as usual.
    engine.Execute("BEGIN;");
    engine.Execute("REPLACE INTO sett(param, value) VALUES('trg', 'off');");
}

void SetEntityStore::EndStoring(CEngine& engine) {
    engine.Execute("REPLACE INTO sett(param, value) VALUES('trg', 'on');");
    engine.Execute("END;");
    if (engine.UsesWriteAheadLog())
        sqlite3_exec(engine.m_db, "PRAGMA synchronous = FULL;", nullptr, nullptr, nullptr);
}

bool SetEntityStore::StoreSlice(std::chrono::steady_clock::duration budget) {
    if (Done())
        return true;
    const auto now = std::chrono::steady_clock::now();
    const auto end = budget >= std::chrono::steady_clock::time_point::max() - now
                         ? std::chrono::steady_clock::time_point::max()
                         : now + budget;
    BeginStoring(m_engine);
    const bool done = StoreRows(end);
    EndStoring(m_engine);
    if (done)
        ReportFailures();
    return done;
}

bool SetEntityStore::StoreRows(std::chrono::steady_clock::time_point end) {
    if (Done())
        return true;
    PreparedStatements statements(m_engine);
    do {
        StoreRow(statements, m_rows[m_next]);
        // Stored rows are let go at once: freeing a large message in one piece would
        // hold the thread as long as storing a slice of it.
        Row().swap(m_rows[m_next]);
        ++m_next;
    } while (m_next < m_total && std::chrono::steady_clock::now() < end);
    if (!Done())
        return false;
    Rows().swap(m_rows);
    return true;
}

void SetEntityStore::StoreRow(PreparedStatements& statements, Row& row) {
    // A row that no statement can hold whole is left out, its document too.
    if (!syncdata::FitsInStatements(row))
        return;
    const syncdata::BoundStatement statement =
        statements.HasRow(syncdata::ExistsQueryBound(m_table, row))
            ? syncdata::UpdateStatementBound(m_table, row, m_columns)
            : syncdata::InsertStatementBound(m_table, row, m_columns);
    if (!statement.empty()) {
        const int rc = statements.Execute(statement);
        if (rc != SQLITE_DONE && m_failed++ == 0) {
            m_firstFailure = statement.Text();
            m_firstFailureCode = rc;
        }
    }
    if (m_table == "book") {
        const wxString path = DocumentPath(Field(row, "file"));
        if (!path.empty()) {
            // A document that cannot be written (a name too long for the file system,
            // say) leaves the previous file or none.
            std::string hex;
            const auto content = row.find("file_content");
            if (content != row.end())
                hex.swap(content->second);
            if (m_writer != nullptr)
                m_writer->Queue(platform::FileSystemPath(path), std::move(hex));
            else
                DocumentWriter::Write(platform::FileSystemPath(path), hex);
        }
    }
}

void SetEntityStore::ReportFailures() {
    if (m_failed > 0 && !m_reported)
        m_engine.ReportFailedRows(CEngine::FromUtf8(m_firstFailure), m_firstFailureCode, m_failed,
                                  m_next);
    m_reported = true;
}

bool StoreSetEntity(const Row& header, const Rows& rows) {
    SetEntityStore store(header, rows);
    if (!store.Accepted())
        return false;
    store.StoreSlice(std::chrono::steady_clock::duration::max());
    return true;
}

}  // namespace synchandlers
