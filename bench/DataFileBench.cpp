// Throughput (wall-clock: ours uses every core) of the data file's cipher beside
// OpenSSL's Blowfish ECB on one core (goal: 1.5 times), the time of
// loading plus saving a 100 MB data file, and the checkpoints that keep the data file
// current: their time for the supplied base and for a 100 MB base, and the longest wait
// of the GUI thread's statements while a 100 MB checkpoint runs.
#include "DataBuilder.h"
#include "engine/BlowfishCipher.h"
#include "engine/DataFileCheckpoint.h"
#include "engine/DataFileFormat.h"
#include "engine/FileIo.h"

#include <benchmark/benchmark.h>
#ifdef TARVIL_HAVE_OPENSSL
#include <openssl/blowfish.h>
#endif
#include <sqlite3.h>

#include <chrono>
#include <thread>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

namespace {

const unsigned char kKey[] = "Tarvil rescue training: datax.dat key #\tBlowfish-ECB2026";
constexpr std::size_t kCipherBytes = 64u << 20;

std::vector<unsigned char> RandomBytes(std::size_t n) {
    std::vector<unsigned char> bytes(n);
    std::mt19937_64 random(7);
    for (std::size_t i = 0; i + 8 <= n; i += 8) {
        const auto v = random();
        std::memcpy(bytes.data() + i, &v, 8);
    }
    return bytes;
}

BlowfishCipher KeyedCipher() {
    BlowfishCipher cipher;
    cipher.SetKey(kKey, 56);
    return cipher;
}

// OpenSSL's single-core throughput of the same run, the reference of the cipher's goal.
double g_openSslBytesPerSecond = 0;

// Enciphers (or deciphers) 64 MiB in place, again and again; `cipherAll` does one pass.
template <class CipherAll>
void CipherThroughput(benchmark::State& state, const CipherAll& cipherAll) {
    auto data = RandomBytes(kCipherBytes);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        cipherAll(data.data(), data.size());
        benchmark::ClobberMemory();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetBytesProcessed(state.iterations() * int64_t(data.size()));
    const double bytesPerSecond = double(state.iterations()) * double(data.size()) / seconds;
    state.counters["MB_per_s"] = bytesPerSecond / 1e6;
    if (g_openSslBytesPerSecond > 0)
        state.counters["x_openssl"] = bytesPerSecond / g_openSslBytesPerSecond;
}

void BM_BlowfishCipher(benchmark::State& state, bool decipher) {
    const BlowfishCipher cipher = KeyedCipher();
    CipherThroughput(state, [&cipher, decipher](unsigned char* data, std::size_t size) {
        if (decipher)
            cipher.DecryptBuffer(data, data, size);
        else
            cipher.EncryptBuffer(data, data, size);
    });
}

#ifdef TARVIL_HAVE_OPENSSL
void BM_OpenSslBlowfish(benchmark::State& state, int direction) {
    BF_KEY key;
    BF_set_key(&key, 56, kKey);
    g_openSslBytesPerSecond = 0;  // no ratio to itself
    CipherThroughput(state, [&key, direction](unsigned char* data, std::size_t size) {
        for (std::size_t o = 0; o < size; o += 8)
            BF_ecb_encrypt(data + o, data + o, &key, direction);
    });
    g_openSslBytesPerSecond = state.counters["MB_per_s"] * 1e6;
}
#endif

// The way the program loaded and saved before: whole-file buffers, zero-filled, copied.
void BM_LoadPlusSave100MB_WholeBuffers(benchmark::State& state) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / "tarvil-bench-datafile";
    fs::create_directories(dir);
    const std::string dat = (dir / "datax.dat").string(), work = (dir / "zq_work").string();
    const BlowfishCipher cipher = KeyedCipher();
    std::string error;
    fileio::WriteFileAtomically(dat, datafile::Encode(cipher, RandomBytes(100'000'000)), error);

    for (auto _ : state) {
        datafile::Bytes file, database;
        fileio::ReadWholeFile(dat, file);
        datafile::Decode(cipher, file, database);
        std::FILE* out = std::fopen(work.c_str(), "wb");
        std::fwrite(database.data(), 1, database.size(), out);
        std::fclose(out);

        datafile::Bytes working;
        fileio::ReadWholeFile(work, working);
        if (!fileio::WriteFileAtomically(dat, datafile::Encode(cipher, working), error))
            state.SkipWithError(error.c_str());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(100'000'000));
    fs::remove_all(dir);
}

// What the program does at start-up and at shutdown with a 100 MB database: the data
// file is read, deciphered in place piece by piece and written into the working file;
// the working file is read, enciphered in place piece by piece and written beside the
// data file, which it then replaces.
void BM_LoadPlusSave100MB(benchmark::State& state) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / "tarvil-bench-datafile";
    fs::create_directories(dir);
    const std::string dat = (dir / "datax.dat").string(), work = (dir / "zq_work").string();
    const BlowfishCipher cipher = KeyedCipher();
    std::string error;
    fileio::WriteFileAtomically(dat, datafile::Encode(cipher, RandomBytes(100'000'000)), error);

    for (auto _ : state) {
        {
            // Closed before the save: Windows cannot replace a file that is still open.
            fileio::InputFile content;
            fileio::OutputFile working;
            if (!content.Open(dat) || !working.Create(work))
                state.SkipWithError("cannot open the files");
            const auto written = datafile::DecodeStream(
                cipher, content.Size(),
                [&content](unsigned char* out, std::size_t max) { return content.Read(out, max); },
                [&working](const unsigned char* data, std::size_t size) { return working.Write(data, size); });
            if (written != datafile::StreamResult::Ok || !working.Close())
                state.SkipWithError("load failed");
        }

        fileio::InputFile back;
        back.Open(work);
        int code = 0;
        if (!fileio::WriteFileAtomically(
                dat,
                [&](const fileio::ChunkWriter& write) {
                    return datafile::EncodeStream(
                        cipher, back.Size(),
                        [&back](unsigned char* out, std::size_t max) { return back.Read(out, max); },
                        write);
                },
                code, error))
            state.SkipWithError(error.c_str());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(100'000'000));
    fs::remove_all(dir);
}

// A working database and its checkpoint into a data file, as the engine runs them.
struct CheckpointFixture {
    std::filesystem::path dir;
    sqlite3* db = nullptr;
    BlowfishCipher cipher = KeyedCipher();
    DataFileCheckpoint checkpoint{cipher};

    // `fill`: nothing for the supplied base, otherwise megabytes of random rows.
    explicit CheckpointFixture(int megabytes) {
        namespace fs = std::filesystem;
        dir = fs::temp_directory_path() / ("tarvil-bench-checkpoint-" + std::to_string(megabytes));
        fs::remove_all(dir);
        fs::create_directories(dir);
        const std::string work = (dir / "zq_work").string();
        if (megabytes == 0) {
            DataBuildOptions options;
            options.dataDir = TARVIL_SOURCE_DATA_DIR;
            options.adminPassword = "admin";
            std::string error;
            if (!BuildDatabase(work, options, error))
                std::fprintf(stderr, "cannot build the supplied base: %s\n", error.c_str());
        }
        sqlite3_open_v2(work.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
        sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS bulk(k INTEGER PRIMARY KEY, v BLOB);"
                         "CREATE TABLE IF NOT EXISTS tick(k INTEGER PRIMARY KEY, n INTEGER);"
                         "INSERT OR IGNORE INTO tick VALUES(1, 0);",
                     nullptr, nullptr, nullptr);
        if (megabytes > 0) {
            sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr);
            for (int i = 0; i < megabytes * 16; ++i)
                sqlite3_exec(db, "INSERT INTO bulk(v) VALUES(randomblob(65536));", nullptr, nullptr, nullptr);
            sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
        }
        checkpoint.Start(db, (dir / "datax.dat").string(), [](int code) {
            std::fprintf(stderr, "checkpoint failed: %d\n", code);
        });
    }
    ~CheckpointFixture() {
        checkpoint.Stop();
        sqlite3_close(db);
        std::filesystem::remove_all(dir);
    }
    double DatabaseMegabytes() const {
        return double(std::filesystem::file_size(dir / "zq_work")) / 1e6;
    }
};

// From a committed change to the data file replaced, less the pause that lets a burst of
// statements end first (DataFileCheckpoint::kQuietDelay).
void Checkpoint(benchmark::State& state, int megabytes) {
    CheckpointFixture fixture(megabytes);
    const auto quiet = std::chrono::duration<double>(DataFileCheckpoint::kQuietDelay).count();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        fixture.checkpoint.ChangeMade();
        if (!fixture.checkpoint.WaitUntilCurrent(std::chrono::seconds(60)))
            state.SkipWithError("the checkpoint did not finish");
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() - quiet);
    }
    state.counters["database_MB"] = fixture.DatabaseMegabytes();
}

void BM_CheckpointSuppliedBase(benchmark::State& state) { Checkpoint(state, 0); }
void BM_Checkpoint100MB(benchmark::State& state) { Checkpoint(state, 100); }

// The GUI thread's side of a 100 MB checkpoint: a statement every millisecond on the
// same connection (as answers and timer ticks do), and the longest time between two of
// them while the copy is taken and written.
// With argument 0 the statements do not wait for the disk (synchronous = OFF), which
// tells the time spent waiting for the connection from the time spent in fsync behind
// the checkpoint's own writes.
void BM_LongestGuiGapDuring100MBCheckpoint(benchmark::State& state) {
    CheckpointFixture fixture(100);
    if (state.range(0) == 0)
        sqlite3_exec(fixture.db, "PRAGMA synchronous = OFF;", nullptr, nullptr, nullptr);
    double longest = 0;
    for (auto _ : state) {
        fixture.checkpoint.ChangeMade();
        const std::uint64_t saves = fixture.checkpoint.SavesDone();
        auto last = std::chrono::steady_clock::now();
        const auto start = last;
        while (fixture.checkpoint.SavesDone() == saves) {
            sqlite3_exec(fixture.db, "UPDATE tick SET n = n + 1 WHERE k = 1;", nullptr, nullptr, nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const auto now = std::chrono::steady_clock::now();
            // Measured once the copy has begun (after the pause before it).
            if (now - start > DataFileCheckpoint::kQuietDelay)
                longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
        }
        fixture.checkpoint.WaitUntilCurrent(std::chrono::seconds(60));
    }
    state.counters["longest_gap_ms"] = longest;
}

}  // namespace

// Each of ours runs after OpenSSL's in the same direction and reports the ratio to it.
#ifdef TARVIL_HAVE_OPENSSL
BENCHMARK_CAPTURE(BM_OpenSslBlowfish, encipher, BF_ENCRYPT)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif
BENCHMARK_CAPTURE(BM_BlowfishCipher, encipher, false)->Unit(benchmark::kMillisecond)->UseRealTime();
#ifdef TARVIL_HAVE_OPENSSL
BENCHMARK_CAPTURE(BM_OpenSslBlowfish, decipher, BF_DECRYPT)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif
BENCHMARK_CAPTURE(BM_BlowfishCipher, decipher, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadPlusSave100MB_WholeBuffers)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_LoadPlusSave100MB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CheckpointSuppliedBase)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_Checkpoint100MB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_LongestGuiGapDuring100MBCheckpoint)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime()->Arg(1)->Arg(0);

BENCHMARK_MAIN();
