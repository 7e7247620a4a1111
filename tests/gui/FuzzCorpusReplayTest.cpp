// Replays the synchronisation fuzzer's corpus through the same input path (codec, then
// the "get_entity" / "set_entity" handlers against a scratch database), checks the
// invariants for every input, and for the hand-made seeds checks what they must do.
#include "SyncFuzzHarness.h"

#include "engine/CEngine.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using syncfuzz::InputReport;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

InputReport RunBytes(const std::string& bytes) {
    return syncfuzz::RunInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// First column of every row, read straight from the engine's database.
std::vector<std::string> Column(const std::string& sql) {
    std::vector<std::string> values;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(CEngine::Get().m_db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot prepare " << sql;
        return values;
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
        const auto* text = sqlite3_column_text(statement, 0);
        values.push_back(text ? reinterpret_cast<const char*>(text) : "<NULL>");
    }
    sqlite3_finalize(statement);
    return values;
}

std::string Value(const std::string& sql) {
    const std::vector<std::string> values = Column(sql);
    return values.empty() ? "<no row>" : values.front();
}

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Keys of the rows of the (single) answer, in answer order.
std::vector<std::string> AnsweredKeys(const InputReport& report) {
    std::vector<std::string> keys;
    if (report.answers.size() != 1)
        return {"<" + std::to_string(report.answers.size()) + " answers>"};
    for (const Row& row : report.answers[0].second)
        keys.push_back(row.at("key"));
    std::sort(keys.begin(), keys.end());
    return keys;
}

using Keys = std::vector<std::string>;

TEST(FuzzCorpusReplay, EveryInputKeepsTheInvariants) {
    std::vector<fs::path> inputs;
    for (const auto& entry : fs::directory_iterator(TARVIL_FUZZ_CORPUS_DIR))
        if (entry.is_regular_file())
            inputs.push_back(entry.path());
    std::sort(inputs.begin(), inputs.end());
    ASSERT_GE(inputs.size(), 23u);
    for (const fs::path& input : inputs) {
        const InputReport report = RunBytes(ReadFile(input));
        EXPECT_EQ(report.broken, "") << input.filename();
        // The toolkit would show these in an error dialog.
        EXPECT_EQ(report.logged, std::vector<std::string>()) << input.filename();
    }
}

// What each hand-made seed must have done, checked right after it ran.
struct SeedCase {
    const char* name;
    std::function<void(const InputReport&)> check;
};

const SeedCase kSeedCases[] = {
    {"get_keys", [](const InputReport& r) {
         EXPECT_EQ(r.messages, 1);
         EXPECT_EQ(r.keysRequests, 1);
     }},
    {"get_entity_category", [](const InputReport& r) { EXPECT_EQ(AnsweredKeys(r), Keys({"1", "2"})); }},
    {"get_entity_subject", [](const InputReport& r) { EXPECT_EQ(AnsweredKeys(r), Keys({"1", "2"})); }},
    {"get_entity_exam", [](const InputReport& r) { EXPECT_EQ(AnsweredKeys(r), Keys({"1"})); }},
    {"get_entity_question", [](const InputReport& r) { EXPECT_EQ(AnsweredKeys(r), Keys({"1", "2"})); }},
    {"get_entity_operator", [](const InputReport& r) { EXPECT_EQ(AnsweredKeys(r), Keys({"1"})); }},
    {"get_entity_session", [](const InputReport& r) {
         EXPECT_EQ(r.messages, 1);
         EXPECT_TRUE(r.answers.empty());
     }},
    {"get_entity_book", [](const InputReport& r) {
         ASSERT_EQ(AnsweredKeys(r), Keys({"1", "2"}));
         const Row& header = r.answers[0].first;
         EXPECT_EQ(header.at("target"), "set_entity");
         EXPECT_EQ(header.at("tname"), "book");
         // The documents travel as upper-case hexadecimal of the files in db_files.
         for (const Row& row : r.answers[0].second) {
             const std::string file = (syncfuzz::ProgramFolder() / "db_files" / row.at("file")).string();
             EXPECT_EQ(row.at("file_content"), Hex(ReadFile(file))) << row.at("file");
             EXPECT_FALSE(row.at("file_content").empty());
         }
     }},
    {"get_entity_quoted_keys", [](const InputReport& r) {
         EXPECT_EQ(r.messages, 1);
         EXPECT_TRUE(r.answers.empty());
         EXPECT_EQ(r.boxes, 0);
     }},
    {"get_entity_sett", [](const InputReport& r) { EXPECT_TRUE(r.answers.empty()); }},
    {"get_entity_zero_byte", [](const InputReport& r) {
         EXPECT_EQ(AnsweredKeys(r), Keys({"2"}));
         EXPECT_EQ(r.boxes, 0);
     }},
    {"set_entity_question_new", [](const InputReport& r) {
         EXPECT_EQ(r.storedBatches, 1);
         EXPECT_EQ(r.boxes, 0);
         // Stored with the stamp it arrived with: "trg" was 'off' while storing.
         EXPECT_EQ(Value("SELECT upd FROM question WHERE key = 500"), "20261214T051403.207-0000000042");
         EXPECT_EQ(Value("SELECT arr_key_category || '|' || key_subj FROM question WHERE key = 500"),
                   "1;2;|1");
         EXPECT_NE(Value("SELECT body_theory FROM question WHERE key = 500").find(u8"Врач О'Нил"),
                   std::string::npos);
     }},
    {"set_entity_category_existing", [](const InputReport& r) {
         EXPECT_EQ(r.storedBatches, 1);
         EXPECT_EQ(r.boxes, 0);
         EXPECT_EQ(Value("SELECT name FROM category WHERE key = 1"), u8"Аттестация д'Артаньяна");
         EXPECT_EQ(Value("SELECT upd FROM category WHERE key = 1"), "20261214T051500.000-0000000043");
         EXPECT_EQ(Value("SELECT name FROM category WHERE key = 2"), "'; DROP TABLE category; --");
         EXPECT_EQ(Value("SELECT count(*) FROM category"), "2");
     }},
    {"set_entity_book_file", [](const InputReport& r) {
         EXPECT_EQ(r.storedBatches, 1);
         EXPECT_EQ(Value("SELECT file FROM book WHERE key = 300"), "zq_book_300.txt");
         EXPECT_EQ(ReadFile(syncfuzz::ProgramFolder() / "db_files" / "zq_book_300.txt"), u8"Приказ");
     }},
    {"set_entity_book_bad_file", [](const InputReport& r) {
         EXPECT_EQ(r.storedBatches, 1);
         // The rows are stored, their files written nowhere.
         EXPECT_EQ(Column("SELECT file FROM book WHERE key IN (301, 302, 303) ORDER BY key"),
                   Keys({"../x", "a/b", ".."}));
         EXPECT_FALSE(fs::exists(syncfuzz::ProgramFolder() / "x"));
         EXPECT_FALSE(fs::exists(syncfuzz::ProgramFolder() / "db_files" / "a" / "b"));
     }},
    {"set_entity_book_file_not_utf8", [](const InputReport& r) {
         // The row is stored as received; its file, whose name is not text, nowhere.
         EXPECT_EQ(r.storedBatches, 1);
         EXPECT_EQ(Column("SELECT count(*) FROM book WHERE key = 304"), Keys({"1"}));
         EXPECT_EQ(r.logged, std::vector<std::string>());
     }},
    {"set_entity_book_file_name_too_long", [](const InputReport& r) {
         EXPECT_EQ(r.storedBatches, 1);
         EXPECT_EQ(Value("SELECT title FROM book WHERE key = 305"), u8"Длинное имя");
         EXPECT_EQ(r.logged, std::vector<std::string>());
     }},
    {"set_entity_odd_field_names", [](const InputReport& r) {
         EXPECT_EQ(r.storedBatches, 1);
         EXPECT_EQ(r.boxes, 0);
         EXPECT_EQ(Value("SELECT name FROM subject WHERE key = 1"), u8"Первая помощь");
         EXPECT_EQ(Value("SELECT name FROM subject WHERE key = 77"), u8"Новый предмет");
     }},
    {"set_entity_sett", [](const InputReport& r) {
         EXPECT_EQ(r.messages, 1);
         EXPECT_EQ(r.storedBatches, 0);
         EXPECT_EQ(Value("SELECT value FROM sett WHERE param = 'trg'"), "on");
     }},
    {"set_entity_table_injection", [](const InputReport& r) {
         EXPECT_EQ(r.messages, 1);
         EXPECT_EQ(r.storedBatches, 0);
         EXPECT_EQ(Value("SELECT count(*) FROM category"), "2");
     }},
    {"set_entity_zero_byte", [](const InputReport& r) {
         EXPECT_EQ(r.storedBatches, 1);
         EXPECT_EQ(r.boxes, 0);
         EXPECT_EQ(Value("SELECT name FROM category WHERE key = 1"), u8"Аттестация");
         EXPECT_EQ(Value("SELECT name FROM category WHERE key = 600"), u8"После нуля");
         EXPECT_EQ(Value("SELECT count(*) FROM category"), "3");
     }},
    {"two_frames", [](const InputReport& r) {
         EXPECT_EQ(r.messages, 2);
         EXPECT_EQ(r.storedBatches, 1);
         // The row stored by the first frame is answered by the second.
         EXPECT_EQ(AnsweredKeys(r), Keys({"1", "9"}));
     }},
    {"truncated_frame", [](const InputReport& r) {
         EXPECT_EQ(r.messages, 1);
         EXPECT_EQ(r.storedBatches, 0);
         EXPECT_EQ(AnsweredKeys(r), Keys({"1"}));
         EXPECT_EQ(Value("SELECT count(*) FROM category WHERE key = 40"), "0");
     }},
};

TEST(FuzzCorpusReplay, SeedsHaveTheirEffects) {
    for (const SeedCase& seedCase : kSeedCases) {
        SCOPED_TRACE(seedCase.name);
        const fs::path input = fs::path(TARVIL_FUZZ_CORPUS_DIR) / (std::string("seed_") + seedCase.name);
        ASSERT_TRUE(fs::exists(input));
        const InputReport report = RunBytes(ReadFile(input));
        EXPECT_EQ(report.broken, "");
        seedCase.check(report);
    }
}

TEST(FuzzCorpusReplay, EachInputStartsFromTheSameDatabaseAndDocuments) {
    const fs::path corpus = TARVIL_FUZZ_CORPUS_DIR;
    RunBytes(ReadFile(corpus / "seed_set_entity_book_file"));
    ASSERT_TRUE(fs::exists(syncfuzz::ProgramFolder() / "db_files" / "zq_book_300.txt"));
    const InputReport report = RunBytes(ReadFile(corpus / "seed_get_keys"));
    EXPECT_EQ(report.broken, "");
    EXPECT_FALSE(fs::exists(syncfuzz::ProgramFolder() / "db_files" / "zq_book_300.txt"));
    EXPECT_EQ(Value("SELECT count(*) FROM book WHERE key = 300"), "0");
}

}  // namespace
