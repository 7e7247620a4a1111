// Statements of the synchronisation exchanges, built from what the server sends. Table
// names come only from the synchronised tables, field names only from the columns of
// the table (made of letters, digits and underscores), and every value is quoted.
#pragma once

#include "engine/Row.h"

#include <set>
#include <string>
#include <vector>

namespace syncdata {

// The synchronised tables, in the order in which they are reported.
const std::vector<std::string>& Tables();
bool IsSyncTable(const std::string& name);
bool IsSafeFieldName(const std::string& name);

// The column names of a table as the database declares them. A received field is
// used only under one of these names: "rowid", "oid" and "_rowid_" also name a row's
// number in SQLite, but they are no column and must not let a peer renumber rows.
using Columns = std::set<std::string>;

// The two statements whose results make the "keys_"/"upds_" fields of a table.
std::string KeysQuery(const std::string& table);
std::string UpdsQuery(const std::string& table);

// False when a value of the row that its statements would hold (the key, or a field
// with a usable name other than file_content) contains a zero byte: the text of a
// statement ends there, so the rest would be cut off.
bool FitsInStatements(const Row& row);

// "SELECT * FROM t WHERE key IN('1', '2');" for a "keys" text such as "1;2;";
// keys holding a zero byte are left out; empty when there is no key.
std::string EntityQuery(const std::string& table, const std::string& keys);
// The same in parts: the keys of a "keys" text, and the query of some of them.
std::vector<std::string> EntityKeys(const std::string& keys);
std::string EntityQuery(const std::string& table, const std::vector<std::string>& keys,
                        std::size_t first, std::size_t count);

// A statement with "?" in place of its values, and the values in order.
struct BoundStatement {
    std::string sql;
    std::vector<std::string> values;
    bool empty() const { return sql.empty(); }
    // The same statement with every value quoted in place (as shown in messages).
    std::string Text() const;
};

// "SELECT key FROM t WHERE key = ?;"
BoundStatement ExistsQueryBound(const std::string& table, const Row& row);
// UPDATE of every field but key and file_content (empty when nothing is to be set),
// and INSERT of every field but file_content (empty when no field is left); fields
// that are not among `columns` are left out.
BoundStatement UpdateStatementBound(const std::string& table, const Row& row, const Columns& columns);
BoundStatement InsertStatementBound(const std::string& table, const Row& row, const Columns& columns);

// The same statements as text.
std::string ExistsQuery(const std::string& table, const Row& row);
std::string UpdateStatement(const std::string& table, const Row& row, const Columns& columns);
std::string InsertStatement(const std::string& table, const Row& row, const Columns& columns);

}  // namespace syncdata
