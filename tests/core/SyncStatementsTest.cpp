#include "engine/SyncStatements.h"

#include <gtest/gtest.h>

namespace {

TEST(SyncStatements, OnlySynchronisedTablesAndPlainFieldNames) {
    for (const char* table : {"category", "subject", "exam", "question", "session", "operator", "book"})
        EXPECT_TRUE(syncdata::IsSyncTable(table)) << table;
    for (const char* table : {"sett", "zq_stamp", "book;", "Book", "category; DROP TABLE x", ""})
        EXPECT_FALSE(syncdata::IsSyncTable(table)) << table;
    for (const char* name : {"key", "flag_deleted", "num_q_ok", "Name2"})
        EXPECT_TRUE(syncdata::IsSafeFieldName(name)) << name;
    for (const char* name : {"", "a b", "a'b", "name=1,x", "a-b", "имя", "x;--"})
        EXPECT_FALSE(syncdata::IsSafeFieldName(name)) << name;
}

TEST(SyncStatements, KeyReportQueries) {
    EXPECT_EQ(syncdata::KeysQuery("book"),
              "SELECT group_concat(key, ';') AS str FROM (SELECT key FROM book ORDER BY key);");
    EXPECT_EQ(syncdata::UpdsQuery("exam"),
              "SELECT group_concat(ifnull(upd, ''), ';') AS str FROM (SELECT upd FROM exam ORDER BY key);");
}

TEST(SyncStatements, EntityQuery) {
    struct Case { const char* keys; const char* expected; };
    const Case cases[] = {
        {"1;2;", "SELECT * FROM book WHERE key IN('1', '2');"},
        {"7", "SELECT * FROM book WHERE key IN('7');"},
        {"1';DROP TABLE book;--", "SELECT * FROM book WHERE key IN('1''', 'DROP TABLE book', '--');"},
        {";", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(syncdata::EntityQuery("book", c.keys), c.expected) << c.keys;
}

TEST(SyncStatements, UpdateAndInsertOfAReceivedRow) {
    const syncdata::Columns category = {"key", "upd", "name", "flag_deleted"};
    // Names of letters that are no column: the row numbers of SQLite, and a column of
    // another table.
    const Row row = {{"key", "5"},        {"upd", "u1"},      {"name", "О'Нил"},
                     {"file_content", "00FF"}, {"bad name", "x"}, {"flag_deleted", "1"},
                     {"rowid", "30032"},  {"oid", "7"},       {"_rowid_", "8"},
                     {"title", "чужое"},  {"NAME", "другой регистр"}};
    EXPECT_EQ(syncdata::UpdateStatement("category", row, category),
              "UPDATE category SET flag_deleted = '1',name = 'О''Нил',upd = 'u1' WHERE key = '5';");
    EXPECT_EQ(syncdata::InsertStatement("category", row, category),
              "INSERT INTO category (flag_deleted,key,name,upd) VALUES ('1','5','О''Нил','u1');");
    EXPECT_EQ(syncdata::ExistsQuery("category", {{"key", "5'"}}),
              "SELECT key FROM category WHERE key = '5''';");
    // Nothing to set besides the key: no statement at all.
    const syncdata::Columns book = {"key", "file", "file_content"};
    EXPECT_EQ(syncdata::UpdateStatement("book", {{"key", "1"}, {"file_content", "AA"}}, book), "");
    EXPECT_EQ(syncdata::UpdateStatement("book", {{"key", "1"}, {"rowid", "2"}}, book), "");
    EXPECT_EQ(syncdata::InsertStatement("book", {{"file_content", "AA"}, {"a b", "c"}}, book), "");
    EXPECT_EQ(syncdata::InsertStatement("book", {{"rowid", "9"}, {"oid", "9"}}, book), "");
}

}  // namespace
