#include "network/SyncStatements.h"

#include "engine/TextUtil.h"

#include <algorithm>

namespace syncdata {

namespace {
const char kFileContent[] = "file_content";

std::string Get(const Row& row, const char* field) {
    const auto found = row.find(field);
    return found == row.end() ? std::string() : found->second;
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

std::string KeysQuery(const std::string& table) {
    return "SELECT group_concat(key, ';') AS str FROM " + table + " ORDER BY key;";
}

std::string UpdsQuery(const std::string& table) {
    return "SELECT group_concat(upd, ';') AS str FROM " + table + " ORDER BY key;";
}

std::string EntityQuery(const std::string& table, const std::string& keys) {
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
    if (pieces.empty())
        return {};
    std::string sql = "SELECT * FROM " + table + " WHERE key IN(";
    for (std::size_t i = 0; i < pieces.size(); ++i)
        sql += (i ? ", " : "") + text::SqlLiteral(pieces[i]);
    return sql + ");";
}

std::string ExistsQuery(const std::string& table, const Row& row) {
    return "SELECT key FROM " + table + " WHERE key = " + text::SqlLiteral(Get(row, "key")) + ";";
}

std::string UpdateStatement(const std::string& table, const Row& row) {
    std::string assignments;
    for (const auto& [name, value] : row) {
        if (name == "key" || name == kFileContent || !IsSafeFieldName(name))
            continue;
        assignments += (assignments.empty() ? "" : ",") + name + " = " + text::SqlLiteral(value);
    }
    if (assignments.empty())
        return {};
    return "UPDATE " + table + " SET " + assignments + " WHERE key = " +
           text::SqlLiteral(Get(row, "key")) + ";";
}

std::string InsertStatement(const std::string& table, const Row& row) {
    std::string names, values;
    for (const auto& [name, value] : row) {
        if (name == kFileContent || !IsSafeFieldName(name))
            continue;
        names += (names.empty() ? "" : ",") + name;
        values += (values.empty() ? "" : ",") + text::SqlLiteral(value);
    }
    if (names.empty())
        return {};
    return "INSERT INTO " + table + " (" + names + ") VALUES (" + values + ");";
}

}  // namespace syncdata
