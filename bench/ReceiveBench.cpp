// The receiving side of the station under hostile and heavy input:
// - decoding 4 MB of crafted frame headers (each passes its own checksum and declares
//   blocks reaching to the end of the buffer that fail theirs) beside decoding 4 MB of
//   valid frames: resynchronising must stay linear, within a small factor of the
//   valid case;
// - storing 2,000 one-row "set_entity" frames and one frame of 400,000 rows as the
//   program does it (frames decoded on the worker, rows stored in slices on the
//   program's thread, each slice with its commit), with the longest time one step held
//   the program's thread ("max_hold_ms"; "max_own_hold_ms" without the time the thread
//   waited for a processor on a loaded machine), beside storing the same messages whole in
//   one step each, as the handler did before it was sliced.
#include "BenchEnvironment.h"
#include "engine/CEngine.h"
#include "engine/MessageCodec.h"
#include "network/MessageSlices.h"
#include "network/SyncHandlers.h"

#include <benchmark/benchmark.h>
#include <wx/init.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

const char kKey[] = "TarvilSyncFrame";
using Clock = std::chrono::steady_clock;

void PutU32(unsigned char* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<unsigned char>(value >> (8 * i));
}

constexpr std::size_t kBurst = 4u << 20;

std::vector<unsigned char> CraftedHeaders() {
    const std::vector<unsigned char> model = MessageCodec(kKey).Encode({{"target", "get_keys"}}, {});
    std::vector<unsigned char> burst(kBurst, 0x5A);
    for (std::size_t at = 0; at + 40 <= kBurst; at += 48) {
        unsigned char* header = burst.data() + at;
        std::memcpy(header, model.data(), 40);
        const auto declared = static_cast<std::uint32_t>(kBurst - at - 40);
        PutU32(header + 8, declared / 2);
        PutU32(header + 16, declared - declared / 2);
        PutU32(header + 12, 0x12345678);
        PutU32(header + 4, static_cast<std::uint32_t>(crc32(0, header + 8, 32)));
    }
    return burst;
}

std::vector<unsigned char> ValidFrames(int& frames) {
    MessageCodec codec(kKey);
    std::vector<unsigned char> stream;
    frames = 0;
    for (int i = 0; stream.size() < kBurst; ++i, ++frames) {
        Rows rows;
        for (int r = 0; r < 20; ++r)
            rows.push_back({{"key", std::to_string(i * 20 + r)},
                            {"name", "Категория " + std::to_string(i * 7919 % 100003 + r)},
                            {"upd", "20261214T0514" + std::to_string(10 + r) + ".207-" + std::to_string(i)}});
        const auto frame = codec.Encode({{"target", "set_entity"}, {"tname", "category"}}, rows);
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    return stream;
}

void BM_DecodeCraftedHeaders4MB(benchmark::State& state) {
    const std::vector<unsigned char> burst = CraftedHeaders();
    for (auto _ : state) {
        MessageCodec codec(kKey);
        codec.Append(burst.data(), static_cast<long>(burst.size()));
        if (codec.Decode() != 0)
            state.SkipWithError("a crafted header was taken for a frame");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * burst.size()));
}

void BM_DecodeValidFrames4MB(benchmark::State& state) {
    int frames = 0;
    const std::vector<unsigned char> stream = ValidFrames(frames);
    for (auto _ : state) {
        MessageCodec codec(kKey);
        codec.Append(stream.data(), static_cast<long>(stream.size()));
        int decoded = 0;
        while (codec.Decode() == 1)
            ++decoded;
        if (decoded != frames)
            state.SkipWithError("frames lost");
    }
    state.counters["frames"] = frames;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}

int g_failures = 0;

bool Database() {
    static const bool ready = [] {
        static wxInitializer toolkit;
        return toolkit.IsOk() && benchenv::PrepareFolders() && benchenv::OpenDatabase(&g_failures);
    }();
    return ready;
}

std::vector<unsigned char> SmallFrames() {
    MessageCodec codec(kKey);
    std::vector<unsigned char> stream;
    for (int i = 0; i < 2000; ++i) {
        const auto frame = codec.Encode({{"target", "set_entity"}, {"tname", "category"}},
                                        {{{"key", std::to_string(1000 + i)},
                                          {"name", "Категория " + std::to_string(i)},
                                          {"upd", "S-" + std::to_string(i)}}});
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    return stream;
}

std::vector<unsigned char> HugeFrame() {
    Rows rows;
    rows.reserve(400000);
    for (int i = 0; i < 400000; ++i)
        rows.push_back({{"key", std::to_string(1000 + i)},
                        {"name", "Категория номер " + std::to_string(i)},
                        {"upd", "S-" + std::to_string(i)}});
    return MessageCodec(kKey).Encode({{"target", "set_entity"}, {"tname", "category"}}, rows);
}

const std::vector<unsigned char>& Input(int which) {
    static const std::vector<unsigned char> small = SmallFrames();
    static const std::vector<unsigned char> huge = HugeFrame();
    return which == 0 ? small : huge;
}

double Millis(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// Both storing benchmarks: the database ready, the input chosen by the argument, and
// the table emptied (untimed) before each run; the longest hold is reported.
class StoreRun {
public:
    explicit StoreRun(benchmark::State& state) : m_state(state) {
        if (!Database())
            state.SkipWithError("cannot open the database");
    }
    ~StoreRun() {
        m_state.counters["max_hold_ms"] = m_longest;
        m_state.counters["max_own_hold_ms"] = m_longestOwn;
        if (g_failures != 0)
            m_state.SkipWithError("statements failed");
    }
    bool Ready() const { return Database(); }
    const std::vector<unsigned char>& Bytes() const { return Input(static_cast<int>(m_state.range(0))); }
    void EmptyTable() {
        m_state.PauseTiming();
        benchenv::Exec("DELETE FROM category;");
        m_state.ResumeTiming();
    }
    // Marks the start of a step; Held gives its end.
    void Begin() {
        m_start = Clock::now();
        m_startWait = ProcessorWaitMs();
    }
    void Held() {
        const double wall = Millis(Clock::now() - m_start);
        m_longest = std::max(m_longest, wall);
        m_longestOwn = std::max(m_longestOwn, wall - (ProcessorWaitMs() - m_startWait));
    }

private:
    // How long this thread has waited for a processor so far (Linux; 0 elsewhere): on a
    // loaded machine that is part of a step's wall time that no code of ours causes.
    static double ProcessorWaitMs() {
        std::ifstream stat("/proc/thread-self/schedstat");
        double running = 0, waiting = 0;
        if (!(stat >> running >> waiting))
            return 0;
        return waiting / 1e6;
    }

    benchmark::State& m_state;
    Clock::time_point m_start;
    double m_startWait = 0;
    double m_longest = 0;
    double m_longestOwn = 0;
};

// As the program does it (MessageSlices, which the window runs on its timer): the
// decoder's worker takes the frames out of the bytes, the program's thread handles one
// message at a time and stores its rows in slices, each with its commit.
void BM_StoreSliced(benchmark::State& state) {
    StoreRun run(state);
    if (!run.Ready())
        return;
    for (auto _ : state) {
        run.EmptyTable();
        MessageSlices slices({});
        slices.Append(run.Bytes().data(), run.Bytes().size());
        while (!slices.Idle()) {
            run.Begin();
            const bool more = slices.RunSlice();
            run.Held();
            if (!more)
                std::this_thread::sleep_for(std::chrono::microseconds(200));  // the workers' turn
        }
    }
}

// The reference: every message decoded and stored whole, each in one step.
void BM_StoreWhole(benchmark::State& state) {
    StoreRun run(state);
    if (!run.Ready())
        return;
    for (auto _ : state) {
        run.EmptyTable();
        MessageCodec codec(kKey);
        codec.Append(run.Bytes().data(), static_cast<long>(run.Bytes().size()));
        run.Begin();
        while (codec.Decode() == 1) {
            synchandlers::StoreSetEntity(codec.m_inHeader, codec.m_inRows);
            run.Held();
            run.Begin();
        }
    }
}

}  // namespace

BENCHMARK(BM_DecodeCraftedHeaders4MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeValidFrames4MB)->Unit(benchmark::kMillisecond);
// 0: 2,000 one-row frames; 1: one frame of 400,000 rows.
BENCHMARK(BM_StoreSliced)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(2);
BENCHMARK(BM_StoreWhole)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(2);
