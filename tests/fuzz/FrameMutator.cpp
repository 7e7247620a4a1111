#include "FrameMutator.h"

#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

namespace syncfuzz {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kFrameHeaderSize = 40;
// Blocks larger than this are not inflated here (the inputs are a few kilobytes).
constexpr std::uint32_t kMaxBlock = 1 << 20;

std::uint32_t GetU32(const std::uint8_t* in) {
    return std::uint32_t{in[0]} | std::uint32_t{in[1]} << 8 | std::uint32_t{in[2]} << 16 |
           std::uint32_t{in[3]} << 24;
}

void PutU32(std::uint8_t* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t Crc(const std::uint8_t* data, std::size_t size) {
    return static_cast<std::uint32_t>(crc32(crc32(0L, Z_NULL, 0), data, static_cast<uInt>(size)));
}

// A frame found in the stream, with its two blocks inflated.
struct Frame {
    std::size_t offset = 0;
    std::size_t length = 0;
    std::uint8_t format = 1;
    Bytes header;
    Bytes rows;
};

bool InflateBlock(const std::uint8_t* source, std::uint32_t size, std::uint32_t declared, Bytes& out) {
    if (declared > kMaxBlock)
        return false;
    out.resize(declared + 1);
    uLongf capacity = static_cast<uLongf>(out.size());
    if (uncompress(out.data(), &capacity, source, size) != Z_OK)
        return false;
    out.resize(capacity);
    return true;
}

std::vector<Frame> FindFrames(const std::uint8_t* stream, std::size_t size, std::uint32_t marker) {
    std::vector<Frame> frames;
    std::size_t pos = 0;
    while (pos + kFrameHeaderSize <= size) {
        const std::uint8_t* at = stream + pos;
        if (GetU32(at) != marker || Crc(at + 8, kFrameHeaderSize - 8) != GetU32(at + 4)) {
            ++pos;
            continue;
        }
        const std::uint64_t h = GetU32(at + 8), r = GetU32(at + 16);
        Frame frame;
        if (pos + kFrameHeaderSize + h + r > size ||
            !InflateBlock(at + kFrameHeaderSize, static_cast<std::uint32_t>(h), GetU32(at + 32), frame.header) ||
            !InflateBlock(at + kFrameHeaderSize + h, static_cast<std::uint32_t>(r), GetU32(at + 36), frame.rows)) {
            ++pos;
            continue;
        }
        frame.offset = pos;
        frame.length = static_cast<std::size_t>(kFrameHeaderSize + h + r);
        frame.format = at[24];
        frames.push_back(std::move(frame));
        pos += frames.back().length;
    }
    return frames;
}

Bytes Compress(const Bytes& block) {
    uLongf size = compressBound(static_cast<uLong>(block.size()));
    Bytes out(size);
    compress(out.data(), &size, block.data(), static_cast<uLong>(block.size()));
    out.resize(size);
    return out;
}

// The frame as the codec writes it, with correct lengths and checksums.
Bytes BuildFrame(const Frame& frame, std::uint32_t marker) {
    const Bytes header = Compress(frame.header);
    const Bytes rows = Compress(frame.rows);
    Bytes out(kFrameHeaderSize);
    PutU32(&out[0], marker);
    PutU32(&out[8], static_cast<std::uint32_t>(header.size()));
    PutU32(&out[12], Crc(header.data(), header.size()));
    PutU32(&out[16], static_cast<std::uint32_t>(rows.size()));
    PutU32(&out[20], Crc(rows.data(), rows.size()));
    out[24] = frame.format;
    PutU32(&out[32], static_cast<std::uint32_t>(frame.header.size()));
    PutU32(&out[36], static_cast<std::uint32_t>(frame.rows.size()));
    PutU32(&out[4], Crc(&out[8], kFrameHeaderSize - 8));
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), rows.begin(), rows.end());
    return out;
}

// The rows block starts with its own length, which a changed block must keep true
// most of the time, or nearly every row change would only test that check.
void FixRowsLength(Bytes& rows) {
    if (rows.size() >= 8)
        PutU32(rows.data(), static_cast<std::uint32_t>(rows.size()));
}

}  // namespace

std::size_t MutateFrames(std::uint8_t* data, std::size_t size, std::size_t maxSize, unsigned seed,
                         const std::string& codecKey,
                         const std::function<std::size_t(std::uint8_t*, std::size_t, std::size_t)>&
                             byteMutator) {
    std::minstd_rand random(seed);
    const std::uint32_t marker =
        Crc(reinterpret_cast<const std::uint8_t*>(codecKey.data()), codecKey.size());
    // A quarter of the time, or without any frame, the bytes themselves change: the
    // codec's handling of damaged input is part of what is tested.
    if (size < 2 || random() % 4 == 0)
        return byteMutator(data, size, maxSize);
    std::vector<Frame> frames = FindFrames(data + 1, size - 1, marker);
    if (frames.empty())
        return byteMutator(data, size, maxSize);

    Frame& frame = frames[random() % frames.size()];
    const unsigned choice = random() % 16;
    Bytes replacement;
    if (choice == 0) {
        // The frame twice: two messages in one read.
        replacement = BuildFrame(frame, marker);
        replacement.insert(replacement.end(), replacement.begin(), replacement.end());
    } else if (choice == 1) {
        frame.format = static_cast<std::uint8_t>(random() % 3);
        replacement = BuildFrame(frame, marker);
    } else {
        Bytes& block = (choice % 2) ? frame.header : frame.rows;
        const std::size_t original = block.size();
        const std::size_t capacity = original * 2 + 64;
        block.resize(capacity);
        block.resize(byteMutator(block.data(), original, capacity));
        if (&block == &frame.rows && random() % 8 != 0)
            FixRowsLength(block);
        replacement = BuildFrame(frame, marker);
    }

    Bytes out(data, data + 1 + frame.offset);
    out.insert(out.end(), replacement.begin(), replacement.end());
    out.insert(out.end(), data + 1 + frame.offset + frame.length, data + size);
    if (out.size() > maxSize)
        return byteMutator(data, size, maxSize);
    std::memcpy(data, out.data(), out.size());
    return out.size();
}

}  // namespace syncfuzz
