// Cost of framing a large book (15 MiB document sent as 30 MiB of hexadecimal text)
// compared with zlib alone and libdeflate alone on the same bytes: the codec's encode
// plus decode should take less than half the time of zlib's compress() plus uncompress().
#include "engine/MessageCodec.h"

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kDocumentSize = 15u << 20;

// Text of words drawn at random from a small vocabulary: compressible, but not trivially.
std::string MakeDocument() {
    static const char* const kWords[] = {
        "rescue", "training", "exam", "question", "answer", "oxygen", "ladder", "rope", "helmet",
        "pressure", "bleeding", "fracture", "bandage", "stretcher", "evacuation", "smoke", "fire",
        "hydrant", "water", "foam", "gas", "mask", "radio", "signal", "team", "leader", "height",
        "harness", "carabiner", "anchor", "victim", "pulse", "breathing", "airway", "shock",
        "burn", "chemical", "spill", "zone", "perimeter", "vehicle", "tunnel", "collapse", "shoring"};
    constexpr std::size_t kWordCount = sizeof(kWords) / sizeof(kWords[0]);
    std::string text;
    text.reserve(kDocumentSize + 16);
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    while (text.size() < kDocumentSize) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        text += kWords[(state >> 33) % kWordCount];
        text += ((state >> 20) % 11 == 0) ? ".\n" : " ";
    }
    text.resize(kDocumentSize);
    return text;
}

std::string ToUpperHex(const std::string& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex(bytes.size() * 2, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        hex[2 * i] = kDigits[byte >> 4];
        hex[2 * i + 1] = kDigits[byte & 15];
    }
    return hex;
}

const std::string& BookHex() {
    static const std::string hex = ToUpperHex(MakeDocument());
    return hex;
}

const Row kHeader{{"target", "set_entity"}, {"tname", "book"}};

Rows BookRows() { return {{{"id", "1"}, {"title", "Учебник спасателя"}, {"file_content", BookHex()}}}; }

void BM_CodecEncodeDecode(benchmark::State& state) {
    const Rows rows = BookRows();
    MessageCodec sender("TarvilSyncFrame");
    MessageCodec receiver("TarvilSyncFrame");
    for (auto _ : state) {
        const std::vector<unsigned char> frame = sender.Encode(kHeader, rows);
        receiver.Append(frame.data(), static_cast<long>(frame.size()));
        if (receiver.Decode() != 1) state.SkipWithError("frame not decoded");
        benchmark::DoNotOptimize(receiver.m_inRows);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * BookHex().size()));
}

void BM_CodecEncode(benchmark::State& state) {
    const Rows rows = BookRows();
    MessageCodec sender("TarvilSyncFrame");
    std::size_t frameSize = 0;
    for (auto _ : state) {
        const std::vector<unsigned char> frame = sender.Encode(kHeader, rows);
        frameSize = frame.size();
        benchmark::DoNotOptimize(frame.data());
    }
    state.counters["frame_bytes"] = static_cast<double>(frameSize);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * BookHex().size()));
}

void BM_CodecDecode(benchmark::State& state) {
    MessageCodec sender("TarvilSyncFrame");
    const std::vector<unsigned char> frame = sender.Encode(kHeader, BookRows());
    MessageCodec receiver("TarvilSyncFrame");
    for (auto _ : state) {
        receiver.Append(frame.data(), static_cast<long>(frame.size()));
        if (receiver.Decode() != 1) state.SkipWithError("frame not decoded");
        benchmark::DoNotOptimize(receiver.m_inRows);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * BookHex().size()));
}

void BM_ZlibCompressUncompress(benchmark::State& state) {
    const std::string& hex = BookHex();
    const auto* source = reinterpret_cast<const Bytef*>(hex.data());
    std::vector<unsigned char> compressed(compressBound(hex.size()));
    std::vector<unsigned char> restored(hex.size());
    for (auto _ : state) {
        uLongf compressedSize = compressed.size();
        if (compress(compressed.data(), &compressedSize, source, hex.size()) != Z_OK)
            state.SkipWithError("compress failed");
        uLongf restoredSize = restored.size();
        if (uncompress(restored.data(), &restoredSize, compressed.data(), compressedSize) != Z_OK)
            state.SkipWithError("uncompress failed");
        benchmark::DoNotOptimize(restored.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * hex.size()));
}

void BM_ZlibCompress(benchmark::State& state) {
    const std::string& hex = BookHex();
    std::vector<unsigned char> compressed(compressBound(hex.size()));
    for (auto _ : state) {
        uLongf compressedSize = compressed.size();
        if (compress(compressed.data(), &compressedSize, reinterpret_cast<const Bytef*>(hex.data()), hex.size()) != Z_OK)
            state.SkipWithError("compress failed");
        benchmark::DoNotOptimize(compressed.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * hex.size()));
}

void BM_ZlibUncompress(benchmark::State& state) {
    const std::string& hex = BookHex();
    std::vector<unsigned char> compressed(compressBound(hex.size()));
    uLongf compressedSize = compressed.size();
    compress(compressed.data(), &compressedSize, reinterpret_cast<const Bytef*>(hex.data()), hex.size());
    std::vector<unsigned char> restored(hex.size());
    for (auto _ : state) {
        uLongf restoredSize = restored.size();
        if (uncompress(restored.data(), &restoredSize, compressed.data(), compressedSize) != Z_OK)
            state.SkipWithError("uncompress failed");
        benchmark::DoNotOptimize(restored.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * hex.size()));
}

// libdeflate's zlib format at the codec's level, into buffers made once.
void BM_LibdeflateCompressDecompress(benchmark::State& state) {
    const std::string& hex = BookHex();
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(6);
    libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    std::vector<unsigned char> compressed(libdeflate_zlib_compress_bound(compressor, hex.size()));
    std::vector<unsigned char> restored(hex.size());
    std::size_t compressedSize = 0;
    for (auto _ : state) {
        compressedSize = libdeflate_zlib_compress(compressor, hex.data(), hex.size(), compressed.data(),
                                                  compressed.size());
        if (compressedSize == 0) state.SkipWithError("compress failed");
        if (libdeflate_zlib_decompress(decompressor, compressed.data(), compressedSize, restored.data(),
                                       restored.size(), nullptr) != LIBDEFLATE_SUCCESS)
            state.SkipWithError("decompress failed");
        benchmark::DoNotOptimize(restored.data());
    }
    state.counters["compressed_bytes"] = static_cast<double>(compressedSize);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * hex.size()));
    libdeflate_free_decompressor(decompressor);
    libdeflate_free_compressor(compressor);
}

}  // namespace

BENCHMARK(BM_ZlibCompressUncompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibdeflateCompressDecompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CodecEncodeDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibCompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CodecEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibUncompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CodecDecode)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
