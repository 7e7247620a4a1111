// Cost of storing a "set_entity" message of 10,000 question rows through the client's
// handler, compared with inserting the same rows with one prepared statement in one
// transaction on the same schema and connection: the handler should stay within twice
// the cost of the prepared statements.
#include "BenchEnvironment.h"
#include "engine/CEngine.h"
#include "network/SyncHandlers.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <wx/defs.h>
#include <wx/init.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <stdlib.h>

namespace {

constexpr int kRowCount = 10000;

const char* const kColumns[] = {"key",      "upd",      "flag_deleted",     "body",
                                "body_theory", "body_ans", "arr_key_category", "key_subj"};

// Sentences of the kind the question base holds, combined at random into texts.
const char* const kSentences[] = {
    "Пострадавший находится без сознания, дыхание отсутствует.",
    "Спасатель обязан обеспечить собственную безопасность до начала работ.",
    "Жгут накладывают выше места кровотечения на срок не более часа летом.",
    "При ожоге кислотой поражённый участок промывают проточной водой не менее пятнадцати минут.",
    "Огнетушитель направляют на основание пламени, а не на дым.",
    "Страховочную систему проверяют перед каждым подъёмом на высоту.",
    "В зоне химического заражения работают только в средствах защиты органов дыхания.",
    "Носилки переносят ногами вперёд, кроме подъёма по лестнице.",
    "Руководитель работ назначает наблюдающего за состоянием конструкций.",
    "Пострадавшего с подозрением на перелом позвоночника не перемещают без необходимости.",
    "Связь с группой поддерживают по радиостанции каждые десять минут.",
    "Компрессии грудной клетки выполняют с частотой сто–сто двадцать в минуту.",
};
constexpr std::size_t kSentenceCount = sizeof(kSentences) / sizeof(kSentences[0]);

class Random {
public:
    std::uint32_t Next() {
        m_state = m_state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(m_state >> 33);
    }

private:
    std::uint64_t m_state = 0x853C49E6748FEA9Bull;
};

// A text of whole sentences of at least `minBytes` UTF-8 bytes.
std::string Text(Random& random, std::size_t minBytes) {
    std::string text;
    while (text.size() < minBytes) {
        if (!text.empty())
            text += ' ';
        text += kSentences[random.Next() % kSentenceCount];
    }
    return text;
}

Rows MakeQuestions() {
    Random random;
    Rows rows;
    rows.reserve(kRowCount);
    for (int i = 1; i <= kRowCount; ++i) {
        Row row;
        row["key"] = std::to_string(i);
        row["upd"] = "20261214T0514" + std::to_string(10 + i % 50) + ".207-" +
                     std::to_string(1000000000 + i);
        row["flag_deleted"] = (i % 20 == 0) ? "1" : "0";
        row["body"] = Text(random, 200 + random.Next() % 300);
        row["body_theory"] = Text(random, 200 + random.Next() % 300);
        row["body_ans"] = "$zqBeginAnswer$1$zqBeginAnswer$" + Text(random, 60) +
                          "$zqBeginAnswer$0$zqBeginAnswer$" + Text(random, 60) +
                          "$zqBeginAnswer$0$zqBeginAnswer$" + Text(random, 60);
        row["arr_key_category"] = (i % 3 == 0) ? "1;" : "1;2;";
        row["key_subj"] = std::to_string(1 + i % 6);
        rows.push_back(std::move(row));
    }
    return rows;
}

const Rows& Questions() {
    static const Rows rows = MakeQuestions();
    return rows;
}

int g_boxes = 0;

bool Exec(const char* sql) {
    return sqlite3_exec(CEngine::Get().m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The engine's working database with the program's schema, opened once.
bool OpenDatabase() {
    static bool opened = [] {
        std::ifstream in(TARVIL_SOURCE_DATA_DIR "/schema.sql");
        const std::string schema((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        CEngine::SetMessageHandlerForTests([](const wxString&, const wxString&, long) {
            ++g_boxes;
            return static_cast<int>(wxID_OK);
        });
        CEngine::Get().OpenDatabase();
        return !schema.empty() && Exec(schema.c_str()) &&
               Exec("REPLACE INTO sett(param, value) VALUES('trg', 'on');");
    }();
    return opened;
}

bool EmptyQuestions() {
    return Exec("DELETE FROM question;");
}

void BM_StoreSetEntityHandler(benchmark::State& state) {
    if (!OpenDatabase())
        return state.SkipWithError("cannot create the database");
    const Row header = {{"target", "set_entity"}, {"tname", "question"}};
    const Rows& rows = Questions();
    g_boxes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        EmptyQuestions();
        state.ResumeTiming();
        synchandlers::StoreSetEntity(header, rows);
    }
    if (g_boxes != 0)
        state.SkipWithError("statements failed");
    state.counters["rows"] = kRowCount;
    state.SetItemsProcessed(state.iterations() * kRowCount);
}

void BM_PreparedInsertInOneTransaction(benchmark::State& state) {
    if (!OpenDatabase())
        return state.SkipWithError("cannot create the database");
    sqlite3* db = CEngine::Get().m_db;
    const Rows& rows = Questions();
    bool ok = true;
    for (auto _ : state) {
        state.PauseTiming();
        EmptyQuestions();
        state.ResumeTiming();
        // As the handler does: stamping off while received rows are stored.
        Exec("REPLACE INTO sett(param, value) VALUES('trg', 'off');");
        Exec("BEGIN;");
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO question(key, upd, flag_deleted, body, body_theory, "
                           "body_ans, arr_key_category, key_subj) VALUES(?, ?, ?, ?, ?, ?, ?, ?);",
                           -1, &insert, nullptr);
        for (const Row& row : rows) {
            int index = 1;
            for (const char* column : kColumns) {
                const std::string& value = row.at(column);
                sqlite3_bind_text(insert, index++, value.data(), static_cast<int>(value.size()),
                                  SQLITE_STATIC);
            }
            ok = sqlite3_step(insert) == SQLITE_DONE && ok;
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        Exec("END;");
        Exec("REPLACE INTO sett(param, value) VALUES('trg', 'on');");
    }
    if (!ok)
        state.SkipWithError("inserts failed");
    state.counters["rows"] = kRowCount;
    state.SetItemsProcessed(state.iterations() * kRowCount);
}

BENCHMARK(BM_StoreSetEntityHandler)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_PreparedInsertInOneTransaction)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
    // The engine makes "zq_" files in the temporary folder and removes every one of them
    // at exit, and reads its configuration from the home folder: give it its own.
    if (!benchenv::PrepareFolders())
        return 2;

    wxInitializer toolkit;
    if (!toolkit.IsOk())
        return 2;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    CEngine::Get().CloseDatabase();
    return 0;
}
