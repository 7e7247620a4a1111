// Export of a question base of 5,000 questions, 500 of them with a picture (400 x 300,
// stored as JPEG, BMP or PNG), into a page with its PNG files: goal under 1.5 s.
#include "BenchEnvironment.h"
#include "reports/QuestionExport.h"

#include <benchmark/benchmark.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/mstream.h>

#include <cstdint>

#include <sys/resource.h>

namespace {

constexpr int kQuestions = 5000;
// Every tenth question gets a picture, so 5,000 questions give the 500 pictures reported under
// "pictures".
constexpr int kPictureEvery = 10;
// Failure counter handed to the database; if it is nonzero after the export, the run is reported
// as failed.
int g_failures = 0;

// A picture with gradients and some noise, so that it compresses like a photograph.
std::string PictureHex(int seed, wxBitmapType type) {
    wxImage image(400, 300);
    // The generator's start depends on the seed, so each question's picture differs.
    std::uint32_t state = 0x9E3779B9u * (seed + 1);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) {
            state = state * 1664525u + 1013904223u;
            // The top four bits of the state give noise from 0 to 15.
            const int noise = int(state >> 28);
            // For example, seed 10 at x = 250 gives red (250 + 10) % 256 = 4.
            image.SetRGB(x, y, (x + seed) % 256, (y * 2 + noise) % 256, (x + y + noise) % 256);
        }
    wxMemoryOutputStream out;
    image.SaveFile(out, type);
    std::string bytes(out.GetSize(), '\0');
    out.CopyTo(bytes.data(), bytes.size());
    return CEngine::HexEncode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

bool FillQuestions() {
    // The static lambda builds the base only once, although the benchmark may call this function
    // more than once. A failure is remembered too, and every later call skips.
    static bool filled = [] {
        if (!benchenv::OpenDatabase(&g_failures))
            return false;
        // The image handlers must be registered before SaveFile can write JPEG or PNG.
        wxInitAllImageHandlers();
        bool ok = benchenv::Exec("INSERT INTO subject (name) VALUES ('Первая помощь'), "
                                 "('Пожарная безопасность');"
                                 "INSERT INTO category (name) VALUES ('Аттестация'), "
                                 "('Обучение'), ('Повышение квалификации');");
        const wxBitmapType types[] = {wxBITMAP_TYPE_JPEG, wxBITMAP_TYPE_BMP, wxBITMAP_TYPE_PNG};
        // One transaction wraps all 5,000 inserts, which are closed by the END below.
        ok = ok && benchenv::Exec("BEGIN;");
        for (int i = 1; i <= kQuestions && ok; ++i) {
            const std::string picture =
                i % kPictureEvery == 0 ? PictureHex(i, types[(i / kPictureEvery) % 3]) : "";
            ok = benchenv::Exec(
                "INSERT INTO question (body, body_ans, arr_key_category, key_subj, picture) "
                "VALUES ('Вопрос " + std::to_string(i) +
                ": что делает спасатель, прибыв первым к месту дорожно-транспортного "
                "происшествия?', '$zqBeginAnswer$1Оценивает обстановку и обеспечивает "
                "безопасность$zqBeginAnswer$0Сразу извлекает пострадавших$zqBeginAnswer$0Ждёт "
                "прибытия руководителя', '" + std::string(i % 3 ? "1;2;" : "3;") + "', " +
                std::to_string(1 + i % 2) + ", '" + picture + "');");
        }
        // END is evaluated first, so the transaction is closed even when an insert failed.
        return benchenv::Exec("END;") && ok && benchenv::SettleBase();
    }();
    return filled;
}

void BM_ExportQuestionBase(benchmark::State& state) {
    if (!FillQuestions())
        return state.SkipWithError("cannot create the question base");
    const std::string folder = benchenv::ScratchFolder() + "/export";
    std::filesystem::create_directories(folder);
    const wxString page = wxString::FromUTF8(folder + "/index.html");
    rusage before{}, after{};
    // The resource usage is read around the timed loop only, so building the base adds no faults.
    getrusage(RUSAGE_SELF, &before);
    for (auto _ : state)
        questionexport::WriteExport(page);
    getrusage(RUSAGE_SELF, &after);
    // Pages first touched: each costs a fault, dearer still in a virtual machine.
    state.counters["faults"] = benchmark::Counter(double(after.ru_minflt - before.ru_minflt),
                                                  benchmark::Counter::kAvgIterations);
    // Question 5000 is a multiple of ten, so it has a picture and its PNG file must exist.
    if (g_failures != 0 || !std::filesystem::exists(folder + "/5000.png"))
        state.SkipWithError("the export failed");
    state.counters["questions"] = kQuestions;
    state.counters["pictures"] = kQuestions / kPictureEvery;
}

// Three iterations are timed, counting both the process CPU time and the wall time.
BENCHMARK(BM_ExportQuestionBase)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (!benchenv::PrepareFolders())
        return 2;
    // The toolkit must be initialised before the benchmarks use wxImage or wxString.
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
