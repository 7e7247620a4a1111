// Throughput of the data file's cipher beside OpenSSL's Blowfish ECB, and the time of
// loading plus saving a 100 MB data file.
#include "engine/BlowfishCipher.h"
#include "engine/DataFileFormat.h"
#include "engine/FileIo.h"

#include <benchmark/benchmark.h>
#include <openssl/blowfish.h>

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

void BM_EncryptBuffer(benchmark::State& state) {
    const BlowfishCipher cipher = KeyedCipher();
    auto data = RandomBytes(kCipherBytes);
    for (auto _ : state) {
        cipher.EncryptBuffer(data.data(), data.data(), data.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(data.size()));
}

void BM_DecryptBuffer(benchmark::State& state) {
    const BlowfishCipher cipher = KeyedCipher();
    auto data = RandomBytes(kCipherBytes);
    for (auto _ : state) {
        cipher.DecryptBuffer(data.data(), data.data(), data.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(data.size()));
}

void OpenSslEcb(benchmark::State& state, int direction) {
    BF_KEY key;
    BF_set_key(&key, 56, kKey);
    auto data = RandomBytes(kCipherBytes);
    for (auto _ : state) {
        for (std::size_t o = 0; o < data.size(); o += 8)
            BF_ecb_encrypt(data.data() + o, data.data() + o, &key, direction);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(data.size()));
}

void BM_OpenSslEncrypt(benchmark::State& state) { OpenSslEcb(state, BF_ENCRYPT); }
void BM_OpenSslDecrypt(benchmark::State& state) { OpenSslEcb(state, BF_DECRYPT); }

// What the program does at start-up and at shutdown with a 100 MB database: read and
// decipher the data file into the working file; read the working file, encipher it and
// replace the data file.
void BM_LoadPlusSave100MB(benchmark::State& state) {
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

}  // namespace

BENCHMARK(BM_EncryptBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSslEncrypt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecryptBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSslDecrypt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPlusSave100MB)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
