// The window's side of a checkpoint of a 100 MB base: the engine's own database and
// checkpoint, and the toolkit's event loop with a timer ticking every 5 ms. Reported: the
// longest time between two ticks while one checkpoint runs (goal: under 50 ms), beside
// the same loop for as long with no checkpoint running (the machine's own share of the
// gap). With statements = 1 the timer also writes a row every 100 ms through the engine,
// as answers do, and so waits for its own disk writes too. Needs a display (run under
// xvfb-run).
#include "BenchEnvironment.h"

#include "engine/DataFileCheckpoint.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/log.h>
#include <wx/timer.h>

#include <algorithm>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kTickMs = 5;
constexpr int kBaseMegabytes = 100;
int g_failures = 0;

// The engine's database grown to about 100 MB, its data file current.
bool FillBase() {
    static bool filled = false;
    if (filled)
        return true;
    if (!benchenv::OpenDatabase(&g_failures))
        return false;
    filled = benchenv::Exec("CREATE TABLE bulk(k INTEGER PRIMARY KEY, v BLOB);") &&
             benchenv::Exec("BEGIN;") &&
             benchenv::Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                            std::to_string(kBaseMegabytes * 16) +
                            ") INSERT INTO bulk(v) SELECT randomblob(65536) FROM n;") &&
             benchenv::Exec("END;") &&
             CEngine::Get().Checkpoint().WaitUntilCurrent(std::chrono::seconds(120));
    return filled;
}

// Runs the event loop with the ticking timer until `done` says so; returns the longest
// gap between ticks, in milliseconds.
class TickProbe : public wxEvtHandler {
public:
    TickProbe(bool statements, std::function<bool(Clock::time_point start)> done)
        : m_statements(statements), m_done(std::move(done)) {
        m_timer.SetOwner(this);
        Bind(wxEVT_TIMER, &TickProbe::OnTick, this);
    }

    double Run() {
        wxGUIEventLoop loop;
        m_loop = &loop;
        m_start = m_last = m_lastStatement = Clock::now();
        m_timer.Start(kTickMs);
        loop.Run();
        m_timer.Stop();
        return m_longest;
    }

private:
    void OnTick(wxTimerEvent&) {
        const Clock::time_point now = Clock::now();
        m_longest = std::max(m_longest, std::chrono::duration<double, std::milli>(now - m_last).count());
        if (m_statements && now - m_lastStatement >= std::chrono::milliseconds(100)) {
            m_lastStatement = now;
            benchenv::Exec("UPDATE sett SET value = 'off' WHERE param = 'trg';");
        }
        m_last = Clock::now();
        if (m_done(m_start))
            m_loop->Exit();
    }

    bool m_statements;
    std::function<bool(Clock::time_point)> m_done;
    wxTimer m_timer;
    wxEventLoopBase* m_loop = nullptr;
    Clock::time_point m_start, m_last, m_lastStatement;
    double m_longest = 0;
};

void BM_LongestTimerGap(benchmark::State& state) {
    const bool statements = state.range(0) != 0;
    if (!FillBase())
        return state.SkipWithError("cannot fill the base");
    DataFileCheckpoint& checkpoint = CEngine::Get().Checkpoint();
    double during = 0, without = 0, checkpointMs = 0;
    for (auto _ : state) {
        checkpoint.WaitUntilCurrent(std::chrono::seconds(120));
        // A change starts a checkpoint; the probe runs until it has been written.
        const std::uint64_t saves = checkpoint.SavesDone();
        const Clock::time_point changed = Clock::now();
        benchenv::Exec("UPDATE sett SET value = 'on' WHERE param = 'trg';");
        // The ticks are counted from the end of the pause before the copy.
        wxMilliSleep(int(std::chrono::milliseconds(DataFileCheckpoint::kQuietDelay).count()));
        TickProbe probe(statements, [&](Clock::time_point) { return checkpoint.SavesDone() != saves; });
        during = std::max(during, probe.Run());
        const auto length = Clock::now() - changed - DataFileCheckpoint::kQuietDelay;
        checkpointMs = std::max(checkpointMs, std::chrono::duration<double, std::milli>(length).count());

        // The same loop for as long again, once the data file is current.
        checkpoint.WaitUntilCurrent(std::chrono::seconds(120));
        TickProbe quiet(false, [&](Clock::time_point start) { return Clock::now() - start >= length; });
        without = std::max(without, quiet.Run());
    }
    if (g_failures != 0)
        state.SkipWithError("a statement failed");
    state.counters["longest_gap_ms"] = during;
    state.counters["without_checkpoint_ms"] = without;
    state.counters["checkpoint_ms"] = checkpointMs;
}
BENCHMARK(BM_LongestTimerGap)->ArgName("statements")->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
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
    delete wxLog::SetActiveTarget(new wxLogStderr);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
