// The receiving side of the station under hostile and heavy input:
// - decoding 4 MB of crafted frame headers (each passes its own checksum and declares
//   blocks reaching to the end of the buffer that fail theirs) beside decoding 4 MB of
//   valid frames: resynchronising must stay linear, within a small factor of the
//   valid case;
// - storing 2,000 one-row "set_entity" frames and one frame of 400,000 rows as the
//   program does it (frames decoded on the worker, rows stored in slices on the
//   program's thread), with the longest time one step held the program's thread
//   ("max_hold_ms"), beside storing the same messages whole in one step each, as the
//   handler did before it was sliced.
#include "BenchEnvironment.h"
#include "engine/CEngine.h"
#include "network/FrameDecoder.h"
#include "network/MessageCodec.h"
#include "network/SyncHandlers.h"

#include <benchmark/benchmark.h>
#include <wx/init.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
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

// As the program does it: the decoder's worker takes the frames out of the bytes, the
// program's thread takes one message at a time and stores its rows in slices of 8 ms,
// all rows of a slice in one transaction.
void BM_StoreSliced(benchmark::State& state) {
    if (!Database())
        return state.SkipWithError("cannot open the database");
    const std::vector<unsigned char>& input = Input(static_cast<int>(state.range(0)));
    double longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        benchenv::Exec("DELETE FROM category;");
        state.ResumeTiming();
        FrameDecoder decoder(kKey);
        decoder.Append(input.data(), input.size());
        std::unique_ptr<synchandlers::SetEntityStore> store;
        while (true) {
            const Clock::time_point start = Clock::now();
            const Clock::time_point end = start + std::chrono::milliseconds(8);
            bool storing = false;
            bool idle = false;
            while (Clock::now() < end) {
                if (!store) {
                    FrameDecoder::Message message;
                    if (!decoder.Take(message)) {
                        idle = decoder.Idle();
                        break;
                    }
                    store = std::make_unique<synchandlers::SetEntityStore>(message.header,
                                                                           std::move(message.rows));
                }
                if (!storing) {
                    synchandlers::SetEntityStore::BeginStoring(CEngine::Get());
                    storing = true;
                }
                if (store->StoreRows(end))
                    store.reset();
            }
            if (storing)
                synchandlers::SetEntityStore::EndStoring(CEngine::Get());
            longest = std::max(longest, Millis(Clock::now() - start));
            if (idle && !store)
                break;
            if (!storing)
                std::this_thread::sleep_for(std::chrono::microseconds(200));  // the decoder's turn
        }
    }
    state.counters["max_hold_ms"] = longest;
    if (g_failures != 0)
        state.SkipWithError("statements failed");
}

// The reference: every message decoded and stored whole, each in one step.
void BM_StoreWhole(benchmark::State& state) {
    if (!Database())
        return state.SkipWithError("cannot open the database");
    const std::vector<unsigned char>& input = Input(static_cast<int>(state.range(0)));
    double longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        benchenv::Exec("DELETE FROM category;");
        state.ResumeTiming();
        MessageCodec codec(kKey);
        codec.Append(input.data(), static_cast<long>(input.size()));
        Clock::time_point start = Clock::now();
        while (codec.Decode() == 1) {
            synchandlers::StoreSetEntity(codec.m_inHeader, codec.m_inRows);
            const Clock::time_point now = Clock::now();
            longest = std::max(longest, Millis(now - start));
            start = now;
        }
    }
    state.counters["max_hold_ms"] = longest;
}

}  // namespace

BENCHMARK(BM_DecodeCraftedHeaders4MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeValidFrames4MB)->Unit(benchmark::kMillisecond);
// 0: 2,000 one-row frames; 1: one frame of 400,000 rows.
BENCHMARK(BM_StoreSliced)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(2);
BENCHMARK(BM_StoreWhole)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(2);
