// Start of a test: from PanelMainTest::InitTest() to the first question on screen, and
// the peak memory it adds, on bases of 2,000, 20,000 and 200,000 live questions (one in
// ten with a 100 KB picture). Goal on the largest base: under 300 ms and under 100 MB
// added, growing no faster than the base. Needs a display (run under xvfb-run).
#include "BenchEnvironment.h"

#include "testing/PanelMainTest.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/log.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/init.h>

#include <fstream>

namespace {

constexpr int kSubjects = 10;
constexpr int kExamQuestions = 30;
int g_failures = 0;
// A 184 x 184 bitmap of 24 bits (about 100 KB) whose pixels are random: the header as an
// SQL blob literal, and the size of the pixels that follow it.
const std::string kPictureHeader =
    "X'424DF68C0100000000003600000028000000B8000000B80000000100180000000000C08C0100000000000"
    "00000000000000000000000'";
constexpr int kPicturePixelBytes = 184 * 184 * 3;

// Questions of ten subjects, all in category 1; every tenth question has a picture of
// 100 KB (200 KB of hexadecimal text), a bitmap that the test panel decodes and shows.
// The base is rebuilt when its size changes.
bool FillBase(int questions) {
    static int filled = -1;
    if (filled == questions)
        return true;
    if (!benchenv::OpenDatabase(&g_failures))
        return false;
    const std::string n = std::to_string(questions - 1);
    const bool ok =
        benchenv::Exec("DELETE FROM question; DELETE FROM subject; DELETE FROM exam;") &&
        benchenv::Exec("WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < " +
                       std::to_string(kSubjects) +
                       ") INSERT INTO subject(key, name) SELECT i, 'Предмет ' || i FROM s;") &&
        benchenv::Exec(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " + n +
            ") INSERT INTO question(body, body_theory, body_ans, arr_key_category, key_subj, "
            "picture) SELECT 'Текст вопроса номер ' || i || ' о действиях спасателя при "
            "ликвидации последствий чрезвычайной ситуации?', 'Теория к вопросу ' || i || ': "
            "порядок действий изложен в наставлении по организации спасательных работ.', "
            "'$zqBeginAnswer$1Правильный ответ$zqBeginAnswer$0Неверный ответ один"
            "$zqBeginAnswer$0Неверный ответ два', '1;2;', i % " +
            std::to_string(kSubjects) + " + 1, CASE WHEN i % 10 = 0 THEN hex(" + kPictureHeader + " || randomblob(" +
            std::to_string(kPicturePixelBytes) + ")) "
            "ELSE '' END FROM n;") &&
        benchenv::Exec("INSERT INTO exam(name, timeout, num_questions, key_category, "
                       "arr_key_subj, num_q_ok) VALUES('Экзамен', 20, " +
                       std::to_string(kExamQuestions) + ", '1', '1;2;3;4;5;6;7;8;9;10;', 20);");
    filled = ok && benchenv::SettleBase() ? questions : -1;
    return filled == questions;
}

long StatusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::char_traits<char>::length(field));
    return -1;
}

// Resets the peak resident size that VmHWM reports.
bool ResetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return static_cast<bool>(clear);
}

void BM_InitTestToFirstQuestion(benchmark::State& state) {
    const int questions = static_cast<int>(state.range(0));
    if (!FillBase(questions))
        return state.SkipWithError("cannot fill the base");
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench");
    auto* panel = new PanelMainTest(frame);
    Rows rows;
    CEngine::Get().Query("SELECT MAX(key) AS key FROM exam;", rows);
    panel->m_examKey = rows.empty() ? "" : rows[0]["key"];
    panel->m_isLearning = true;

    // Peak memory added by one start, measured outside the timed runs.
    const long before = StatusKilobytes("VmRSS:");
    const bool peakReset = ResetPeak();
    panel->InitTest();
    const long peak = StatusKilobytes("VmHWM:");

    for (auto _ : state) {
        panel->InitTest();
        benchmark::DoNotOptimize(panel->m_currentIndex);
    }
    if (g_failures != 0 || panel->m_currentIndex != 0 ||
        panel->m_test.size() != static_cast<std::size_t>(kExamQuestions))
        state.SkipWithError("the test was not assembled");
    state.counters["pool"] = double(questions);
    if (peakReset && before > 0 && peak > 0)
        state.counters["peak_added_MB"] = double(peak - before) / 1024.0;
    frame->Destroy();
    wxTheApp->ProcessPendingEvents();
}
BENCHMARK(BM_InitTestToFirstQuestion)->Arg(2000)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

class BenchApp : public wxApp {
public:
    bool OnInit() override {
        wxInitAllImageHandlers();
        return true;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (!benchenv::PrepareFolders())
        return 1;
    wxApp::SetInstance(new BenchApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "cannot start the toolkit (is there a display?)\n");
        return 2;
    }
    // Messages of the toolkit go to standard error, not to a window waiting at exit.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
