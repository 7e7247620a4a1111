#include "engine/SyncStatements.h"

#include "engine/TextUtil.h"

#include <algorithm>

namespace syncdata {

namespace {
const char kFileContent[] = "file_content";

std::string Get(const Row& row, const char* field) {
    const auto found = row.find(field);
    return found == row.end() ? std::string() : found->second;
}

bool IsColumn(const std::string& name, const Columns& columns) {
    return name != kFileContent && IsSafeFieldName(name) && columns.count(name) > 0;
}
}  // namespace

const std::vector<std::string>& Tables() {
    static const std::vector<std::string> tables = {"category", "subject", "exam", "question",
                                                    "session",  "operator", "book"};
    return tables;
}

bool IsSyncTable(const std::string& name) {
    return std::find(Tables().begin(), Tables().end(), name) != Tables().end();
}

bool IsSafeFieldName(const std::string& name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_';
    });
}

bool FitsInStatements(const Row& row) {
    return std::all_of(row.begin(), row.end(), [](const auto& field) {
        const bool used = field.first != kFileContent && IsSafeFieldName(field.first);
        return !used || field.second.find('\0') == std::string::npos;
    });
}

// An ORDER BY beside an aggregate orders nothing: SQLite concatenates in the order it
// reads the rows, and where an index covers the column (question(key_subj), book(file),
// session(date_begin)) that is the index's order, not the key's. The ordered subquery
// fixes the order of both lists, so that the n-th stamp belongs to the n-th key; a row
// without a stamp (one received without "upd") keeps its place as an empty stamp.
std::string KeysQuery(const std::string& table) {
    return "SELECT group_concat(key, ';') AS str FROM (SELECT key FROM " + table + " ORDER BY key);";
}

std::string UpdsQuery(const std::string& table) {
    return "SELECT group_concat(ifnull(upd, ''), ';') AS str FROM (SELECT upd FROM " + table + " ORDER BY key);";
}

std::vector<std::string> EntityKeys(const std::string& keys) {
    std::string list = keys;
    if (!list.empty() && list.back() == ';')
        list.pop_back();
    std::vector<std::string> pieces;
    text::Split(list, ";", pieces, false);
    pieces.erase(std::remove_if(pieces.begin(), pieces.end(),
                                [](const std::string& key) {
                                    return key.find('\0') != std::string::npos;
                                }),
                 pieces.end());
    return pieces;
}

std::string EntityQuery(const std::string& table, const std::vector<std::string>& keys,
                        std::size_t first, std::size_t count) {
    if (first >= keys.size() || count == 0)
        return {};
    const std::size_t end = std::min(keys.size(), first + count);
    std::string sql = "SELECT * FROM " + table + " WHERE key IN(";
    for (std::size_t i = first; i < end; ++i)
        sql += (i > first ? ", " : "") + text::SqlLiteral(keys[i]);
    return sql + ");";
}

std::string EntityQuery(const std::string& table, const std::string& keys) {
    const std::vector<std::string> pieces = EntityKeys(keys);
    return EntityQuery(table, pieces, 0, pieces.size());
}

std::string BoundStatement::Text() const {
    std::string text;
    std::size_t next = 0;
    for (char c : sql) {
        if (c == '?' && next < values.size())
            text += text::SqlLiteral(values[next++]);
        else
            text += c;
    }
    return text;
}

BoundStatement ExistsQueryBound(const std::string& table, const Row& row) {
    return {"SELECT key FROM " + table + " WHERE key = ?;", {Get(row, "key")}};
}

BoundStatement UpdateStatementBound(const std::string& table, const Row& row, const Columns& columns) {
    BoundStatement statement;
    std::string assignments;
    for (const auto& [name, value] : row) {
        if (name == "key" || !IsColumn(name, columns))
            continue;
        assignments += (assignments.empty() ? "" : ",") + name + " = ?";
        statement.values.push_back(value);
    }
    if (assignments.empty())
        return {};
    statement.sql = "UPDATE " + table + " SET " + assignments + " WHERE key = ?;";
    statement.values.push_back(Get(row, "key"));
    return statement;
}

BoundStatement InsertStatementBound(const std::string& table, const Row& row, const Columns& columns) {
    BoundStatement statement;
    std::string names, places;
    for (const auto& [name, value] : row) {
        if (!IsColumn(name, columns))
            continue;
        names += (names.empty() ? "" : ",") + name;
        places += places.empty() ? "?" : ",?";
        statement.values.push_back(value);
    }
    if (names.empty())
        return {};
    statement.sql = "INSERT INTO " + table + " (" + names + ") VALUES (" + places + ");";
    return statement;
}

std::string ExistsQuery(const std::string& table, const Row& row) {
    return ExistsQueryBound(table, row).Text();
}

std::string UpdateStatement(const std::string& table, const Row& row, const Columns& columns) {
    return UpdateStatementBound(table, row, columns).Text();
}

std::string InsertStatement(const std::string& table, const Row& row, const Columns& columns) {
    return InsertStatementBound(table, row, columns).Text();
}

}  // namespace syncdata
