// The session journal's reload of one day from a table of 100,000 sessions (goal: under
// 200 ms), with the statement as the journal runs it beside the same statement without
// the limits on date_begin (which computes the local date of every session).
#include "BenchEnvironment.h"
#include "reports/SessionJournal.h"

#include <benchmark/benchmark.h>
#include <wx/init.h>

namespace {

constexpr int kSessions = 100000;
int g_failures = 0;

// 100,000 sessions over one year (about 274 a day, every 32 minutes around the clock),
// one in ten unfinished and one in fifty deleted.
bool FillSessions() {
    static bool filled = [] {
        if (!benchenv::OpenDatabase(&g_failures))
            return false;
        return benchenv::Exec(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
            std::to_string(kSessions - 1) +
            ") INSERT INTO session (date_begin, date_end, num_q_all, num_q_ok, user_name, "
            "user_certificate, department, status, name_exam, flag_deleted) "
            "SELECT julianday('2026-01-01') + i * 365.0 / " + std::to_string(kSessions) +
            ", CASE WHEN i % 10 = 0 THEN 0.0 ELSE julianday('2026-01-01') + i * 365.0 / " +
            std::to_string(kSessions) + " + 0.02 END, 20, i % 21, "
            "'Фамилия ' || (i * 7919 % 5000) || ' И.О.', '', 'ПСЧ-' || (i % 40), "
            "(i % 21) >= 17, '<b>Спасатель</b> ' || (i % 3 + 1) || ' класса', (i % 50 = 0) "
            "FROM n;");
    }();
    return filled;
}

std::string FullScanQuery(int day, int month, int year) {
    const std::string date = journal::DateText(day, month, year);
    return "SELECT key, strftime('%d.%m.%Y', DATE(date_begin, 'localtime')) AS dt_begin, "
           "time(date_begin, 'localtime') AS tm_begin, time(date_end, 'localtime') AS tm_end, "
           "DATE(date_end, 'localtime') AS date_end, num_q_all, num_q_ok, user_name, "
           "user_certificate, status, name_exam, department FROM session WHERE flag_deleted = 0 "
           "and dt_begin = '" + date + "' ORDER BY user_name;";
}

void RunDay(benchmark::State& state, const std::string& statement) {
    if (!FillSessions())
        return state.SkipWithError("cannot create the sessions");
    Rows rows;
    for (auto _ : state) {
        CEngine::Get().Query(wxString::FromUTF8(statement), rows);
        benchmark::DoNotOptimize(rows.data());
    }
    if (g_failures != 0 || rows.empty())
        state.SkipWithError("the statement failed or found nothing");
    state.counters["sessions_of_day"] = double(rows.size());
}

void BM_JournalDayReload(benchmark::State& state) {
    RunDay(state, journal::DayQuery(14, 7, 2026));
}

void BM_JournalDayFullScan(benchmark::State& state) {
    RunDay(state, FullScanQuery(14, 7, 2026));
}

BENCHMARK(BM_JournalDayReload)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JournalDayFullScan)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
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
