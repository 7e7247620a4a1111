// Opening and reloading the question list, with 2,000, 20,000 and 200,000 questions of which
// one in ten has a picture of about 24 KB. Beside it, the same list read the plain way: every
// picture loaded and one category query per question. Run under a display (Xvfb).
#include "BenchEnvironment.h"
#include "content/DialogListQuestions.h"
#include "content/QuestionListQuery.h"
#include "content/zqListCtrlProportion.h"
#include "engine/CEngine.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/log.h>
#include <wx/init.h>

#include <filesystem>
#include <iostream>

namespace {

namespace fs = std::filesystem;

// A fresh working database with the schema, 8 categories, 12 themes and `count` questions,
// made by SQLite itself in one statement (a statement per question, each converted to and
// from the toolkit's strings, took longer than the list). Rebuilt only when the size changes,
// since the benchmark library calls each benchmark more than once.
void FillDatabase(int count) {
    static int filled = -1;
    if (filled == count)
        return;
    CEngine& engine = CEngine::Get();
    engine.CloseDatabase();
    fs::resize_file(fs::path(engine.m_tempFile.fn_str().data()), 0);
    engine.OpenDatabase();
    benchenv::CreateSchema();
    engine.Execute("BEGIN;");
    for (int i = 1; i <= 8; ++i)
        engine.Execute(wxString::Format("INSERT INTO category(name) VALUES('Category %d');", i));
    for (int i = 1; i <= 12; ++i)
        engine.Execute(wxString::Format("INSERT INTO subject(name) VALUES('Theme %d');", i));
    // Every tenth question has a picture of 48 KB of hexadecimal text.
    engine.Execute(wxString::Format(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %d) "
        "INSERT INTO question(body, body_theory, body_ans, arr_key_category, key_subj, picture) "
        "SELECT 'Question number ' || i || ' about the equipment of a rescue team and its use', "
        "'Theory', '$zqBeginAnswer$1right$zqBeginAnswer$0wrong$zqBeginAnswer$0other', "
        "(1 + i %% 8) || ';' || (1 + (i + 3) %% 8) || ';', 1 + i %% 12, "
        "CASE WHEN i %% 10 = 0 THEN replace(hex(zeroblob(24576)), '0', 'A') ELSE '' END FROM n;",
        count - 1));
    engine.Execute("END;");
    benchenv::SettleBase();
    filled = count;
}

void OpenQuestionList(benchmark::State& state) {
    FillDatabase(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        DialogListQuestions list(nullptr);
        benchmark::DoNotOptimize(list.GetList()->GetItemCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void ReloadQuestionList(benchmark::State& state) {
    FillDatabase(static_cast<int>(state.range(0)));
    DialogListQuestions list(nullptr);
    for (auto _ : state) {
        list.DoReload();
        benchmark::DoNotOptimize(list.GetList()->GetItemCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The reading alone, without the list control.
void LoadQuestionRecords(benchmark::State& state) {
    FillDatabase(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(questionlist::Load(CEngine::Get()).size());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The reading the list did before: pictures loaded with the rest, and a query of the
// category names for each question.
void ReadQuestionsWithPicturesAndQueryPerQuestion(benchmark::State& state) {
    FillDatabase(static_cast<int>(state.range(0)));
    CEngine& engine = CEngine::Get();
    for (auto _ : state) {
        Rows rows;
        engine.Query(
            "SELECT question.key, question.upd, question.body, question.body_theory, "
            "question.body_ans, question.arr_key_category, question.key_subj, subject.name AS "
            "subj_name, question.picture FROM question LEFT JOIN subject ON(subject.key = "
            "question.key_subj) WHERE question.flag_deleted = 0 ORDER BY question.key;",
            rows);
        Rows names;
        for (Row& row : rows) {
            std::string keys = row["arr_key_category"];
            if (!keys.empty() && keys.back() == ';')
                keys.pop_back();
            for (char& c : keys)
                if (c == ';')
                    c = ',';
            engine.Query("SELECT name FROM category WHERE key IN(" + wxString(keys) + ") ORDER BY key;",
                         names);
        }
        benchmark::DoNotOptimize(rows.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Grouped by size, so that each base is built once.
#define QUESTION_LIST_BENCHMARKS(count)                                                        \
    BENCHMARK(OpenQuestionList)->Arg(count)->Unit(benchmark::kMillisecond);                    \
    BENCHMARK(ReloadQuestionList)->Arg(count)->Unit(benchmark::kMillisecond);                  \
    BENCHMARK(LoadQuestionRecords)->Arg(count)->Unit(benchmark::kMillisecond);                 \
    BENCHMARK(ReadQuestionsWithPicturesAndQueryPerQuestion)->Arg(count)->Unit(benchmark::kMillisecond)
QUESTION_LIST_BENCHMARKS(2000);
QUESTION_LIST_BENCHMARKS(20000);
QUESTION_LIST_BENCHMARKS(200000);

class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

}  // namespace

int main(int argc, char** argv) {
    if (!benchenv::PrepareFolders())
        return 1;

    benchmark::Initialize(&argc, argv);
    wxApp::SetInstance(new BenchApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        std::cerr << "cannot start the toolkit (is there a display?)\n";
        return 2;
    }
    // Messages of the toolkit go to standard error, not to a window waiting at exit.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    CEngine::Get().CloseDatabase();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
