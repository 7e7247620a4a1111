// The statement that loads one day of the session journal and the readings of its rows.
#include "reports/SessionJournal.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

// The statement as the journal has always run it: it computes the local date of
// every session of the table.
std::string FullScanQuery(int day, int month, int year) {
    char date[16];
    std::snprintf(date, sizeof date, "%02d.%02d.%04d", day, month, year);
    return std::string(
               "SELECT key, strftime('%d.%m.%Y', DATE(date_begin, 'localtime')) AS dt_begin, "
               "time(date_begin, 'localtime') AS tm_begin, time(date_end, 'localtime') AS tm_end, "
               "DATE(date_end, 'localtime') AS date_end, num_q_all, num_q_ok, user_name, "
               "user_certificate, status, name_exam, department FROM session WHERE flag_deleted "
               "= 0 and dt_begin = '") + date + "' ORDER BY user_name;";
}

class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) m_old = old, m_had = true;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedTimeZone() {
        if (m_had) ::setenv("TZ", m_old.c_str(), 1); else ::unsetenv("TZ");
        ::tzset();
    }
private:
    std::string m_old;
    bool m_had = false;
};

class SessionJournalTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(sqlite3_open(":memory:", &m_db), SQLITE_OK);
        Exec("CREATE TABLE session (key INTEGER PRIMARY KEY AUTOINCREMENT, upd TEXT, "
             "flag_deleted INTEGER NOT NULL DEFAULT 0, date_begin REAL, date_end REAL, "
             "num_q_all INTEGER, num_q_ok INTEGER, user_name TEXT, user_certificate TEXT, "
             "department TEXT, status INTEGER NOT NULL DEFAULT 0, name_exam TEXT);"
             "CREATE INDEX session_begin ON session(date_begin);");
    }
    void TearDown() override { sqlite3_close(m_db); }

    void Exec(const std::string& sql) {
        char* error = nullptr;
        ASSERT_EQ(sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
            << (error ? error : "") << "\n" << sql;
    }

    // Every row as one text, in result order.
    std::vector<std::string> Run(const std::string& sql) {
        std::vector<std::string> rows;
        char* error = nullptr;
        const int rc = sqlite3_exec(
            m_db, sql.c_str(),
            [](void* out, int n, char** values, char**) {
                std::string line;
                for (int i = 0; i < n; ++i) line += std::string(values[i] ? values[i] : "NULL") + "|";
                static_cast<std::vector<std::string>*>(out)->push_back(line);
                return 0;
            },
            &rows, &error);
        EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        return rows;
    }

    sqlite3* m_db = nullptr;
};

TEST_F(SessionJournalTest, DayQueryGivesTheRowsOfTheFullScanInEveryTimeZone) {
    // Sessions every 47 minutes over three weeks around a change of month and year,
    // some deleted, some unfinished, names not in key order.
    Exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 650) "
         "INSERT INTO session (date_begin, date_end, num_q_all, num_q_ok, user_name, "
         "department, status, name_exam, flag_deleted) "
         "SELECT julianday('2026-12-20 00:00:00') + i * 47.0 / 1440, "
         "CASE WHEN i % 5 = 0 THEN 0.0 ELSE julianday('2026-12-20') + i * 47.0 / 1440 + 0.01 END, "
         "10, i % 11, 'user ' || ((i * 7919) % 100), 'unit', i % 2, 'exam', (i % 13 = 0) FROM n;");
    for (const char* zone : {"UTC0", "UTC-10", "UTC+11", "UTC-5:30", "CET-1CEST,M3.5.0,M10.5.0/3"}) {
        ScopedTimeZone tz(zone);
        std::size_t total = 0;
        for (int day = 18; day <= 31; ++day) {
            const auto expected = Run(FullScanQuery(day, 12, 2026));
            EXPECT_EQ(Run(journal::DayQuery(day, 12, 2026)), expected) << zone << " day " << day;
            total += expected.size();
        }
        for (int day = 1; day <= 12; ++day) {
            const auto expected = Run(FullScanQuery(day, 1, 2027));
            EXPECT_EQ(Run(journal::DayQuery(day, 1, 2027)), expected) << zone << " day " << day;
            total += expected.size();
        }
        EXPECT_EQ(total, 600u) << zone << ": every live session falls on one of the days";
    }
}

TEST_F(SessionJournalTest, DayQueryAssignsASessionToItsLocalStartDate) {
    Exec("INSERT INTO session (date_begin, date_end, user_name) VALUES "
         "(julianday('2026-03-10 20:00:00'), julianday('2026-03-10 20:30:00'), 'late');");
    ScopedTimeZone tz("UTC-10");  // ten hours east of UTC: local 11.03.2026 06:00
    EXPECT_TRUE(Run(journal::DayQuery(10, 3, 2026)).empty());
    const auto rows = Run(journal::DayQuery(11, 3, 2026));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].substr(rows[0].find('|') + 1, 20), "11.03.2026|06:00:00|");
}

TEST_F(SessionJournalTest, DayQueryReadsTheDayThroughTheStartIndex) {
    const auto plan = Run("EXPLAIN QUERY PLAN " + journal::DayQuery(14, 12, 2026));
    std::string text;
    for (const auto& line : plan) text += line;
    EXPECT_NE(text.find("USING INDEX session_begin"), std::string::npos) << text;
}

TEST(SessionRowTest, EndDateDecidesTheEndColumnAndTheRecordSheet) {
    const struct {
        const char* dateEnd;
        bool hasEndTime, onSheet;
    } cases[] = {
        {"2026-12-14", true, true},
        {"-4713-11-24", false, false},  // the Julian day 0.0 of an unfinished session
        {"", false, false},             // no end stored
        {"0001-01-01", false, true},    // year 1: neither above 1 nor below 1
    };
    for (const auto& c : cases) {
        Row row{{"date_end", c.dateEnd}};
        if (*c.dateEnd == '\0') row.clear();
        EXPECT_EQ(journal::HasEndTime(row), c.hasEndTime) << c.dateEnd;
        EXPECT_EQ(journal::IsOnRecordSheet(row), c.onSheet) << c.dateEnd;
    }
}

TEST(SessionRowTest, PassedOnlyWithStatusOne) {
    EXPECT_TRUE(journal::IsPassed(Row{{"status", "1"}}));
    EXPECT_FALSE(journal::IsPassed(Row{{"status", "0"}}));
    EXPECT_FALSE(journal::IsPassed(Row{{"status", "2"}}));
    EXPECT_FALSE(journal::IsPassed(Row{}));
}

}  // namespace
