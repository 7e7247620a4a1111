// The supplied database: tables, defaults and the stamping of changes.
#include "DataBuilder.h"
#include "access/PasswordHash.h"
#include "engine/SchemaUpgrade.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

class SchemaTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() /
                ("tarvil-schema-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "data" / "content");
        fs::copy_file(fs::path(TARVIL_SOURCE_DATA_DIR) / "schema.sql", m_dir / "data" / "schema.sql");
        std::ofstream(m_dir / "data" / "content" / "categories.txt") << "name: Первая\n\nname: Вторая\n";
    }
    void TearDown() override {
        if (m_db) sqlite3_close(m_db);
        fs::remove_all(m_dir);
    }

    void Build() {
        DataBuildOptions options;
        options.dataDir = (m_dir / "data").string();
        options.adminPassword = "пароль";
        std::string error;
        const std::string path = (m_dir / "db.sqlite").string();
        ASSERT_TRUE(BuildDatabase(path, options, error)) << error;
        ASSERT_EQ(sqlite3_open(path.c_str(), &m_db), SQLITE_OK);
    }

    void Exec(const std::string& sql) {
        char* error = nullptr;
        ASSERT_EQ(sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
            << (error ? error : "") << "\n" << sql;
    }

    std::vector<std::string> Column(const std::string& sql) {
        std::vector<std::string> values;
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(m_db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
        while (sqlite3_step(st) == SQLITE_ROW) {
            const auto* text = sqlite3_column_text(st, 0);
            values.push_back(text ? reinterpret_cast<const char*>(text) : "<null>");
        }
        sqlite3_finalize(st);
        return values;
    }
    std::string Value(const std::string& sql) {
        auto values = Column(sql);
        return values.empty() ? "<none>" : values[0];
    }

    fs::path m_dir;
    sqlite3* m_db = nullptr;
};

const char* const kTables[] = {"category", "subject", "exam", "question",
                               "session", "operator", "book"};

TEST_F(SchemaTest, SuppliedRowsAreStampedAndAdministratorHashed) {
    Build();
    EXPECT_EQ(Value("SELECT value FROM sett WHERE param = 'trg'"), "on");
    EXPECT_EQ(Column("SELECT name FROM category ORDER BY key"),
              (std::vector<std::string>{"Первая", "Вторая"}));
    EXPECT_EQ(Value("SELECT count(*) FROM category WHERE upd IS NULL"), "0");

    EXPECT_EQ(Value("SELECT name FROM operator WHERE flag_main = 1"), "Администратор");
    const std::string stored = Value("SELECT password FROM operator WHERE flag_main = 1");
    EXPECT_TRUE(password::IsHashed(stored));
    EXPECT_TRUE(password::Verify(stored, "пароль"));
}

TEST_F(SchemaTest, EveryLocalChangeGetsANewLargerStamp) {
    Build();
    for (const char* table : kTables) {
        SCOPED_TRACE(table);
        const std::string t = table;
        Exec("INSERT INTO " + t + "(key) VALUES(NULL)");
        const std::string key = Value("SELECT MAX(key) FROM " + t);
        std::string previous = Value("SELECT upd FROM " + t + " WHERE key = " + key);
        ASSERT_NE(previous, "<null>");
        for (int i = 0; i < 5; ++i) {  // faster than the clock's millisecond
            Exec("UPDATE " + t + " SET flag_deleted = flag_deleted WHERE key = '" + key + "'");
            const std::string stamp = Value("SELECT upd FROM " + t + " WHERE key = " + key);
            EXPECT_GT(stamp, previous);
            previous = stamp;
        }
    }
}

TEST_F(SchemaTest, StampsAreFixedWidthUtcTimeThenCounter) {
    Build();
    Exec("INSERT INTO subject(name) VALUES('x')");
    const std::string stamp = Value("SELECT upd FROM subject WHERE name = 'x'");
    // 20261214T051403.207-0000000042
    ASSERT_EQ(stamp.size(), 30u) << stamp;
    EXPECT_EQ(stamp[8], 'T');
    EXPECT_EQ(stamp[15], '.');
    EXPECT_EQ(stamp[19], '-');
    const std::string now = Value("SELECT strftime('%Y%m%dT%H%M', 'now')");
    EXPECT_LE(stamp.substr(0, 13), now);
}

TEST_F(SchemaTest, ReceivedRowsKeepTheirStampsWhileTrgIsOff) {
    Build();
    Exec("REPLACE INTO sett(param, value) VALUES('trg', 'off')");
    Exec("INSERT INTO book(key, upd, title) VALUES('40', '20200101T000000.000-0000000001', 'a')");
    Exec("UPDATE book SET title = 'b', upd = '20200101T000000.000-0000000002' WHERE key = '40'");
    Exec("UPDATE category SET name = 'c' WHERE key = 1");
    const std::string categoryStamp = Value("SELECT upd FROM category WHERE key = 1");
    EXPECT_EQ(Value("SELECT upd FROM book WHERE key = 40"), "20200101T000000.000-0000000002");
    Exec("REPLACE INTO sett(param, value) VALUES('trg', 'on')");
    EXPECT_EQ(Value("SELECT count(*) FROM sett WHERE param = 'trg'"), "1");
    Exec("UPDATE book SET title = 'd' WHERE key = 40");
    EXPECT_GT(Value("SELECT upd FROM book WHERE key = 40"), categoryStamp);
}

TEST_F(SchemaTest, KeysAreNeverReusedAndADeletedRowIsKeptFlagged) {
    Build();
    Exec("INSERT INTO session(date_begin, date_end, num_q_all, num_q_ok, user_name) "
         "VALUES(julianday(), '0.0', '0', '0', 'a')");
    Exec("INSERT INTO session(date_begin) VALUES(julianday())");
    EXPECT_EQ(Value("SELECT MAX(key) AS key FROM session"), "2");
    EXPECT_EQ(Value("SELECT status FROM session WHERE key = '1'"), "0");
    EXPECT_EQ(Value("SELECT flag_deleted FROM session WHERE key = '1'"), "0");
    Exec("DELETE FROM session WHERE key = '2'");
    EXPECT_EQ(Value("SELECT flag_deleted FROM session WHERE key = 2"), "1");
    Exec("INSERT INTO session(date_begin) VALUES(julianday())");
    EXPECT_EQ(Value("SELECT MAX(key) AS key FROM session"), "3");
    // An unfinished session's end reads as a date before the year 1.
    EXPECT_LT(std::stoi(Value("SELECT DATE(date_end, 'localtime') FROM session WHERE key = 1")), 1);
}

}  // namespace

namespace {

TEST_F(SchemaTest, ALocalDeletionIsKeptAsAStampedFlagAndAReceivedOneIsNot) {
    Build();
    EXPECT_EQ(Value("PRAGMA user_version"), std::to_string(schemaupgrade::kCurrentVersion));
    for (const char* table : kTables) {
        SCOPED_TRACE(table);
        const std::string t = table;
        Exec("INSERT INTO " + t + "(key) VALUES(NULL)");
        Exec("INSERT INTO " + t + "(key) VALUES(NULL)");
        const std::string key = Value("SELECT MAX(key) FROM " + t);
        const std::string before = Value("SELECT upd FROM " + t + " WHERE key = " + key);
        const std::string count = Value("SELECT count(*) FROM " + t);
        Exec("DELETE FROM " + t + " WHERE key = '" + key + "';");
        EXPECT_EQ(Value("SELECT count(*) FROM " + t), count);
        EXPECT_EQ(Value("SELECT flag_deleted FROM " + t + " WHERE key = " + key), "1");
        EXPECT_GT(Value("SELECT upd FROM " + t + " WHERE key = " + key), before);
        // Deleting it again changes nothing more.
        const std::string flagged = Value("SELECT upd FROM " + t + " WHERE key = " + key);
        Exec("DELETE FROM " + t + " WHERE key = '" + key + "';");
        EXPECT_EQ(Value("SELECT upd FROM " + t + " WHERE key = " + key), flagged);
        // With "trg" off (rows stored from the server) a DELETE is a DELETE.
        Exec("REPLACE INTO sett(param, value) VALUES('trg', 'off')");
        Exec("DELETE FROM " + t + " WHERE key = '" + key + "';");
        EXPECT_EQ(Value("SELECT count(*) FROM " + t + " WHERE key = " + key), "0");
        Exec("REPLACE INTO sett(param, value) VALUES('trg', 'on')");
    }
    // The settings themselves are deleted for real (the network settings do so).
    Exec("DELETE FROM sett WHERE param = 'prog_name'");
    EXPECT_EQ(Value("SELECT count(*) FROM sett WHERE param = 'prog_name'"), "0");
}

TEST_F(SchemaTest, AnOlderDatabaseIsUpgradedOnceWithoutLosingARow) {
    // A database as earlier builds supplied it: the schema, no deletion triggers, version 0.
    const std::string path = (m_dir / "old.sqlite").string();
    ASSERT_EQ(sqlite3_open(path.c_str(), &m_db), SQLITE_OK);
    std::ifstream in(m_dir / "data" / "schema.sql");
    Exec(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    Exec("INSERT INTO sett(param, value) VALUES('trg', 'on')");
    for (int i = 0; i < 3; ++i)
        Exec("INSERT INTO question(body) VALUES('q" + std::to_string(i) + "')");
    const std::vector<std::string> rows = Column("SELECT key || upd || body FROM question ORDER BY key");
    ASSERT_EQ(Value("PRAGMA user_version"), "0");

    std::string error;
    ASSERT_TRUE(schemaupgrade::Upgrade(m_db, error)) << error;
    EXPECT_EQ(Value("PRAGMA user_version"), std::to_string(schemaupgrade::kCurrentVersion));
    EXPECT_EQ(Column("SELECT key || upd || body FROM question ORDER BY key"), rows);
    EXPECT_EQ(Value("SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND name LIKE '%_delete_as_flag'"),
              "7");
    EXPECT_EQ(Value("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = 'question_pool'"), "1");
    ASSERT_TRUE(schemaupgrade::Upgrade(m_db, error)) << error;
    Exec("DELETE FROM question WHERE key = '2'");
    EXPECT_EQ(Value("SELECT flag_deleted FROM question WHERE key = 2"), "1");
    EXPECT_EQ(Value("SELECT count(*) FROM question"), "3");
}

TEST_F(SchemaTest, ADatabaseWithTheDeletionTriggersGainsThePoolIndex) {
    Build();
    Exec("DROP INDEX question_pool; PRAGMA user_version = 1;");
    Exec("INSERT INTO question(body, key_subj, arr_key_category) VALUES('live', 1, '1;')");
    Exec("INSERT INTO question(body, key_subj, arr_key_category) VALUES('gone', 1, '1;')");
    Exec("DELETE FROM question WHERE body = 'gone'");

    std::string error;
    ASSERT_TRUE(schemaupgrade::Upgrade(m_db, error)) << error;
    EXPECT_EQ(Value("PRAGMA user_version"), std::to_string(schemaupgrade::kCurrentVersion));
    // The index holds the live questions only.
    EXPECT_EQ(Value("SELECT count(*) FROM question INDEXED BY question_pool WHERE flag_deleted = 0"),
              Value("SELECT count(*) FROM question NOT INDEXED WHERE flag_deleted = 0"));
    EXPECT_EQ(Value("SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND name LIKE '%_delete_as_flag'"),
              "7");
}

}  // namespace
