#include "engine/MessageCodec.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

// Frame layout (all integers little-endian):
//    0 marker              4 CRC-32 of bytes 8..39   8 compressed header length H
//   12 CRC-32 of header   16 compressed rows length R  20 CRC-32 of rows
//   24 format byte        25 reserved (3)             28 reserved (4)
//   32 header block length before compression         36 rows block length before compression
//   40 H bytes of compressed header block, then R bytes of compressed rows block.
//
// Header block: per field [name length:1][value length:4][name][value].
// Rows block:   [block length:4][row count:4] then per non-empty field
//               [starts a row:1][name length:1][value length:4][name][value].

namespace {

using Bytes = std::vector<unsigned char>;

constexpr unsigned char kFormat = 1;
constexpr std::size_t kMaxNameLength = 255;
constexpr std::size_t kHeaderEntryOverhead = 1 + 4;
constexpr std::size_t kRowEntryOverhead = 1 + 1 + 4;
constexpr std::size_t kRowsBlockPrefix = 8;
// Largest block we agree to inflate: a peer's declared size must never make us
// allocate gigabytes.
constexpr std::uint64_t kMaxBlockSize = 256ull * 1024 * 1024;
// Deflate cannot expand data by more than about 1032:1; the slack covers small blocks.
constexpr std::uint64_t kMaxInflateRatio = 1032;
constexpr std::uint64_t kInflateSlack = 1024;
// Bytes kept when a buffer without any marker is dropped.
constexpr std::size_t kKeptTailWithoutMarker = 23;
// Buffers at least this large are released, not just emptied, once fully consumed.
constexpr std::size_t kReleasedCapacity = 1024 * 1024;
// Checksums of the received bytes are kept for every stride from the search position on.
constexpr std::size_t kCrcStride = 256;
// Ranges up to this length are checksummed directly.
constexpr std::size_t kDirectCrcLimit = 4 * kCrcStride;
// What checking one candidate frame header costs of a Decode budget: its own bytes and
// the short ends of its two blocks.
constexpr std::size_t kCandidateCost = 4 * kDirectCrcLimit;

void PutU32(unsigned char* out, std::uint32_t value) {
    out[0] = static_cast<unsigned char>(value);
    out[1] = static_cast<unsigned char>(value >> 8);
    out[2] = static_cast<unsigned char>(value >> 16);
    out[3] = static_cast<unsigned char>(value >> 24);
}

std::uint32_t GetU32(const unsigned char* in) {
    return static_cast<std::uint32_t>(in[0]) | static_cast<std::uint32_t>(in[1]) << 8 |
           static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[3]) << 24;
}

std::uint32_t Crc32(const unsigned char* data, std::size_t size) {
    return libdeflate_crc32(0, data, size);
}

std::uint32_t Crc32(std::uint32_t crc, const unsigned char* data, std::size_t size) {
    return libdeflate_crc32(crc, data, size);
}

// zlib's default level: libdeflate compresses about twice as fast at it, to a size
// within a few per cent of zlib's.
constexpr int kCompressionLevel = 6;

// libdeflate's compressors and decompressors hold large tables: each is made once and
// lent out for every use from a pool that all threads share (a codec may be used from
// several, the server's). Not thread_local: in the Windows build, a thread_local one
// crashed the program when its thread ended.
template <typename T, T* (*Make)(), void (*Free)(T*)>
class Lent {
public:
    Lent() : m_item(Pool().Take()) {}
    ~Lent() { Pool().Give(m_item); }
    Lent(const Lent&) = delete;
    Lent& operator=(const Lent&) = delete;

    T* get() const { return m_item; }

private:
    struct Kept {
        std::mutex mutex;
        std::vector<T*> items;

        ~Kept() {
            for (T* item : items) Free(item);
        }
        T* Take() {
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (!items.empty()) {
                    T* item = items.back();
                    items.pop_back();
                    return item;
                }
            }
            return Make();
        }
        void Give(T* item) {
            if (item == nullptr) return;
            std::lock_guard<std::mutex> lock(mutex);
            items.push_back(item);
        }
    };

    static Kept& Pool() {
        static Kept kept;
        return kept;
    }

    T* m_item;
};

libdeflate_compressor* MakeCompressor() { return libdeflate_alloc_compressor(kCompressionLevel); }
void FreeCompressor(libdeflate_compressor* compressor) { libdeflate_free_compressor(compressor); }
libdeflate_decompressor* MakeDecompressor() { return libdeflate_alloc_decompressor(); }
void FreeDecompressor(libdeflate_decompressor* decompressor) { libdeflate_free_decompressor(decompressor); }

using LentCompressor = Lent<libdeflate_compressor, MakeCompressor, FreeCompressor>;
using LentDecompressor = Lent<libdeflate_decompressor, MakeDecompressor, FreeDecompressor>;

// A byte buffer whose storage is left uninitialised: every byte is written before it is
// read, so filling it with zeros first would only cost time and page faults. Storage
// already held is reused when it is large enough.
struct RawBytes {
    std::unique_ptr<unsigned char[]> data;
    std::size_t size = 0;
    std::size_t capacity = 0;

    bool Allocate(std::size_t bytes) {
        if (data == nullptr || bytes > capacity) {
            data.reset(new (std::nothrow) unsigned char[bytes == 0 ? 1 : bytes]);
            capacity = data ? bytes : 0;
        }
        size = data ? bytes : 0;
        return data != nullptr;
    }

    void Release() {
        data.reset();
        size = capacity = 0;
    }
};

// The storage frames are serialised and compressed in, lent like the compressors: a run
// of large frames (documents) then does not cost fresh pages, faulted in one by one, for
// every frame. A buffer over kKeptEncodeStorage bytes is given back to the system.
constexpr std::size_t kKeptEncodeStorage = 64u << 20;

struct EncodeStorage {
    RawBytes headerBlock;  // large in a station's report, which lists every key it holds
    RawBytes rowsBlock;
    RawBytes compressed;

    void TrimToKept() {
        if (headerBlock.capacity > kKeptEncodeStorage) headerBlock.Release();
        if (rowsBlock.capacity > kKeptEncodeStorage) rowsBlock.Release();
        if (compressed.capacity > kKeptEncodeStorage) compressed.Release();
    }
};

EncodeStorage* MakeEncodeStorage() { return new (std::nothrow) EncodeStorage; }
void FreeEncodeStorage(EncodeStorage* storage) { delete storage; }

using LentEncodeStorage = Lent<EncodeStorage, MakeEncodeStorage, FreeEncodeStorage>;

// Writes raw bytes at `out`; returns the position after them.
unsigned char* PutBytes(unsigned char* out, const std::string& text) {
    if (!text.empty()) std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

bool FieldFits(const std::string& name, const std::string& value) {
    return name.size() <= kMaxNameLength &&
           value.size() <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
}

// Serialised header block, or false when a field cannot be represented.
bool SerialiseHeader(const Row& header, RawBytes& block) {
    std::uint64_t size = 0;
    for (const auto& [name, value] : header) {
        if (!FieldFits(name, value)) return false;
        size += kHeaderEntryOverhead + name.size() + value.size();
    }
    if (size > kMaxBlockSize || !block.Allocate(static_cast<std::size_t>(size))) return false;

    unsigned char* out = block.data.get();
    for (const auto& [name, value] : header) {
        out[0] = static_cast<unsigned char>(name.size());
        PutU32(out + 1, static_cast<std::uint32_t>(value.size()));
        out = PutBytes(PutBytes(out + kHeaderEntryOverhead, name), value);
    }
    return true;
}

// Serialised rows block (empty values are left out), or false when it cannot be represented.
bool SerialiseRows(const Rows& rows, RawBytes& block) {
    std::uint64_t size = kRowsBlockPrefix;
    for (const Row& row : rows) {
        for (const auto& [name, value] : row) {
            if (value.empty()) continue;
            if (!FieldFits(name, value)) return false;
            size += kRowEntryOverhead + name.size() + value.size();
        }
    }
    if (size > kMaxBlockSize || rows.size() > std::numeric_limits<std::uint32_t>::max()) return false;
    if (!block.Allocate(static_cast<std::size_t>(size))) return false;

    unsigned char* out = block.data.get();
    PutU32(out, static_cast<std::uint32_t>(size));
    PutU32(out + 4, static_cast<std::uint32_t>(rows.size()));
    out += kRowsBlockPrefix;
    for (const Row& row : rows) {
        bool firstOfRow = true;
        for (const auto& [name, value] : row) {
            if (value.empty()) continue;
            out[0] = firstOfRow ? 1 : 0;
            out[1] = static_cast<unsigned char>(name.size());
            PutU32(out + 2, static_cast<std::uint32_t>(value.size()));
            out = PutBytes(PutBytes(out + kRowEntryOverhead, name), value);
            firstOfRow = false;
        }
    }
    return true;
}

// Room a block may need once compressed.
std::size_t CompressBound(libdeflate_compressor* compressor, const RawBytes& block) {
    return libdeflate_zlib_compress_bound(compressor, block.size);
}

// Compresses `block` to `out`, which holds CompressBound(block) bytes; returns the
// compressed size, 0 on failure.
std::size_t CompressInto(libdeflate_compressor* compressor, const RawBytes& block, unsigned char* out) {
    return libdeflate_zlib_compress(compressor, block.data.get(), block.size, out, CompressBound(compressor, block));
}

// Whether a block's declared size before compression is believable.
bool BelievableSize(std::uint32_t sourceSize, std::uint32_t declaredSize) {
    return declaredSize <= kMaxBlockSize && declaredSize <= kMaxInflateRatio * sourceSize + kInflateSlack;
}

// Inflates a block into `out`, which holds exactly the declared size; false when the
// block does not inflate to exactly that many bytes.
bool InflateInto(const unsigned char* source, std::size_t sourceSize, void* out, std::size_t declaredSize) {
    const LentDecompressor lent;
    libdeflate_decompressor* decompressor = lent.get();
    // Without a place for the actual size, a stream that inflates to more or to fewer
    // bytes than declared fails.
    return decompressor != nullptr &&
           libdeflate_zlib_decompress(decompressor, source, sourceSize, out, declaredSize, nullptr) ==
               LIBDEFLATE_SUCCESS;
}

bool Inflate(const unsigned char* source, std::uint32_t sourceSize, std::uint32_t declaredSize, RawBytes& out) {
    return BelievableSize(sourceSize, declaredSize) && out.Allocate(declaredSize) &&
           InflateInto(source, sourceSize, out.data.get(), declaredSize);
}

// The rows block goes into a text, so that a large value (a document) can take over its
// storage rather than be copied out of it.
bool Inflate(const unsigned char* source, std::uint32_t sourceSize, std::uint32_t declaredSize, std::string& out) {
    if (!BelievableSize(sourceSize, declaredSize)) return false;
    try {
        out.resize(declaredSize);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return InflateInto(source, sourceSize, out.data(), declaredSize);
}

// Reads [value length:4][name][value] at `pos` (just past the entry's one-byte fields,
// whose name length is `nameLength`); false when the entry runs past `end`.
bool ReadNameAndValue(const unsigned char* block, std::size_t end, std::size_t& pos,
                      std::size_t nameLength, const unsigned char*& name, std::size_t& valueLength) {
    if (end - pos < 4) return false;
    const auto declared = static_cast<std::int32_t>(GetU32(block + pos));
    if (declared < 0) return false;
    pos += 4;
    valueLength = static_cast<std::size_t>(declared);
    if (end - pos < nameLength || end - pos - nameLength < valueLength) return false;
    name = block + pos;
    pos += nameLength + valueLength;
    return true;
}

bool ParseHeader(const RawBytes& block, Row& header) {
    const unsigned char* data = block.data.get();
    std::size_t pos = 0;
    while (pos < block.size) {
        const std::size_t nameLength = data[pos++];
        const unsigned char* name = nullptr;
        std::size_t valueLength = 0;
        if (!ReadNameAndValue(data, block.size, pos, nameLength, name, valueLength)) return false;
        // A repeated name keeps its last value.
        header[std::string(reinterpret_cast<const char*>(name), nameLength)].assign(
            reinterpret_cast<const char*>(name + nameLength), valueLength);
    }
    return true;
}

// A value at least this long, and longer than the rest of its block, takes over the
// block's storage.
constexpr std::size_t kTakenOverValueSize = 64 * 1024;

bool ParseRows(std::string& block, Rows& rows) {
    if (block.size() < kRowsBlockPrefix) return false;
    const auto* data = reinterpret_cast<const unsigned char*>(block.data());
    const std::size_t end = GetU32(data);
    const std::uint32_t rowCount = GetU32(data + 4);
    if (end > block.size()) return false;
    if (rowCount == 0) return true;

    // The value that takes over the block: its row, name and place; it is set last.
    struct {
        std::size_t row = 0;
        std::string name;
        std::size_t offset = 0;
        std::size_t length = 0;
    } large;

    std::size_t pos = kRowsBlockPrefix;
    while (pos < end) {
        const bool startsRow = data[pos] != 0;
        if (startsRow && rows.size() == rowCount) break;  // entries beyond the declared rows
        if (!startsRow && rows.empty()) return false;     // a field with no row to belong to
        if (end - pos < 2) return false;
        const std::size_t nameLength = data[pos + 1];
        pos += 2;
        const unsigned char* name = nullptr;
        std::size_t valueLength = 0;
        if (!ReadNameAndValue(data, end, pos, nameLength, name, valueLength)) return false;
        if (startsRow) rows.emplace_back();
        if (nameLength == 0 || valueLength == 0) continue;

        std::string fieldName(reinterpret_cast<const char*>(name), nameLength);
        const auto* value = reinterpret_cast<const char*>(name + nameLength);
        const std::size_t row = rows.size() - 1;
        // A repeated name keeps its last value, even over the large one.
        if (large.length > 0 && large.row == row && large.name == fieldName) large.length = 0;
        if (valueLength >= kTakenOverValueSize && valueLength > block.size() / 2) {
            rows.back()[fieldName].clear();
            large = {row, std::move(fieldName), static_cast<std::size_t>(value - block.data()), valueLength};
        } else {
            rows.back()[std::move(fieldName)].assign(value, valueLength);
        }
    }
    if (large.length > 0) {
        std::memmove(&block[0], block.data() + large.offset, large.length);
        block.resize(large.length);
        rows[large.row][large.name] = std::move(block);
    }
    return true;
}

}  // namespace

MessageCodec::MessageCodec(const std::string& key)
    : m_marker(Crc32(reinterpret_cast<const unsigned char*>(key.data()), key.size())) {}

namespace {

std::vector<unsigned char> EncodeFrame(std::uint32_t marker, const Row& header, const Rows& rows,
                                       RawBytes& headerBlock, RawBytes& rowsBlock, RawBytes& compressed) {
    if (!SerialiseHeader(header, headerBlock) || !SerialiseRows(rows, rowsBlock)) return {};
    const LentCompressor lent;
    libdeflate_compressor* compressor = lent.get();
    if (compressor == nullptr) return {};

    // Both blocks are compressed straight to their places after the frame header; only
    // the bytes written are ever touched.
    const std::size_t bound = MessageCodec::kFrameHeaderSize + CompressBound(compressor, headerBlock) + CompressBound(compressor, rowsBlock);
    if (!compressed.Allocate(bound)) return {};
    unsigned char* const out = compressed.data.get();
    const std::size_t headerSize = CompressInto(compressor, headerBlock, out + MessageCodec::kFrameHeaderSize);
    if (headerSize == 0) return {};
    const std::size_t rowsSize = CompressInto(compressor, rowsBlock, out + MessageCodec::kFrameHeaderSize + headerSize);
    if (rowsSize == 0) return {};
    const std::size_t frameSize = MessageCodec::kFrameHeaderSize + headerSize + rowsSize;
    if (frameSize > MessageCodec::kMaxFrameSize) return {};  // no receiver would accept it

    PutU32(out + 0, marker);
    PutU32(out + 8, static_cast<std::uint32_t>(headerSize));
    PutU32(out + 12, Crc32(out + MessageCodec::kFrameHeaderSize, headerSize));
    PutU32(out + 16, static_cast<std::uint32_t>(rowsSize));
    PutU32(out + 20, Crc32(out + MessageCodec::kFrameHeaderSize + headerSize, rowsSize));
    out[24] = kFormat;
    std::memset(out + 25, 0, 7);
    PutU32(out + 32, static_cast<std::uint32_t>(headerBlock.size));
    PutU32(out + 36, static_cast<std::uint32_t>(rowsBlock.size));
    PutU32(out + 4, Crc32(out + 8, MessageCodec::kFrameHeaderSize - 8));
    // The frame is handed out as a vector, which cannot adopt a buffer: one copy of the
    // compressed bytes, rather than zeroing a vector of the (much larger) worst case.
    return std::vector<unsigned char>(out, out + frameSize);
}

}  // namespace

std::vector<unsigned char> MessageCodec::Encode(const Row& header, const Rows& rows) const {
    const LentEncodeStorage lent;
    EncodeStorage* storage = lent.get();
    if (storage == nullptr) return {};
    std::vector<unsigned char> frame = EncodeFrame(m_marker, header, rows, storage->headerBlock, storage->rowsBlock,
                                                   storage->compressed);
    storage->TrimToKept();
    return frame;
}

void MessageCodec::Append(const unsigned char* data, long count) {
    if (data == nullptr || count < 1) return;
    // Consumed bytes are dropped only once they are at least as many as the unconsumed
    // ones, so every byte is moved a bounded number of times however the data arrives.
    if (m_start > 0 && m_start >= m_buffer.size() - m_start) DropConsumed();
    m_buffer.insert(m_buffer.end(), data, data + count);
}

void MessageCodec::Reset() {
    if (m_buffer.capacity() >= kReleasedCapacity)
        Bytes().swap(m_buffer);
    else
        m_buffer.clear();
    m_start = 0;
    ForgetPrefixCrcs();
}

std::size_t MessageCodec::BufferedSize() const { return m_buffer.size() - m_start; }

void MessageCodec::ReleaseIdleBuffer() {
    if (BufferedSize() != 0) return;
    Bytes().swap(m_buffer);
    m_start = 0;
    ForgetPrefixCrcs();
}

void MessageCodec::DropConsumed() {
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_start));
    // The prefix checksums stay usable from the first stride that survives.
    if (!m_prefixCrc.empty()) {
        if (m_crcOrigin >= m_start) {
            m_crcOrigin -= m_start;
        } else {
            const std::size_t lost = (m_start - m_crcOrigin + kCrcStride - 1) / kCrcStride;
            if (lost >= m_prefixCrc.size()) {
                ForgetPrefixCrcs();
            } else {
                m_prefixCrc.erase(m_prefixCrc.begin(), m_prefixCrc.begin() + static_cast<std::ptrdiff_t>(lost));
                m_crcOrigin = m_crcOrigin + lost * kCrcStride - m_start;
            }
        }
    }
    m_start = 0;
}

void MessageCodec::ForgetPrefixCrcs() {
    m_prefixCrc.clear();
    m_crcOrigin = 0;
}

std::uint32_t MessageCodec::RangeCrc(std::size_t begin, std::size_t end) {
    const unsigned char* data = m_buffer.data();
    if (end - begin <= kDirectCrcLimit) return Crc32(data + begin, end - begin);

    if (m_prefixCrc.empty() || begin < m_crcOrigin) {
        m_crcOrigin = m_start;
        m_prefixCrc.assign(1, 0u);
    }
    const std::size_t first = (begin - m_crcOrigin + kCrcStride - 1) / kCrcStride;
    const std::size_t last = (end - m_crcOrigin) / kCrcStride;
    while (m_prefixCrc.size() <= last) {
        const std::size_t from = m_crcOrigin + (m_prefixCrc.size() - 1) * kCrcStride;
        m_prefixCrc.push_back(Crc32(m_prefixCrc.back(), data + from, kCrcStride));
    }

    // crc(A followed by B) = combine(crc(A), crc(B), |B|), and combine is linear in its
    // first argument, so crc(B) = crc(AB) ^ combine(crc(A), 0, |B|).
    const std::size_t midBegin = m_crcOrigin + first * kCrcStride;
    const std::size_t midEnd = m_crcOrigin + last * kCrcStride;
    const auto midLength = static_cast<z_off_t>(midEnd - midBegin);
    const uLong mid = m_prefixCrc[last] ^ crc32_combine(m_prefixCrc[first], 0, midLength);
    uLong crc = crc32_combine(Crc32(data + begin, midBegin - begin), mid, midLength);
    crc = crc32_combine(crc, Crc32(data + midEnd, end - midEnd), static_cast<z_off_t>(end - midEnd));
    return static_cast<std::uint32_t>(crc);
}

int MessageCodec::Decode() { return Decode(std::numeric_limits<std::size_t>::max()); }

int MessageCodec::Decode(std::size_t budget) {
    unsigned char marker[4];
    PutU32(marker, m_marker);

    std::size_t spent = 0;
    for (bool first = true;; first = false) {
        if (!first && spent >= budget) return kMoreToScan;
        const unsigned char* data = m_buffer.data() + m_start;
        std::size_t length = m_buffer.size() - m_start;

        // A marker is looked for at positions 0 .. length-5 only.
        std::size_t found = length;
        if (length >= 5) {
            const unsigned char* cursor = data;
            const unsigned char* last = data + length - 5;
            while (cursor <= last) {
                const void* hit = std::memchr(cursor, marker[0], static_cast<std::size_t>(last - cursor) + 1);
                if (hit == nullptr) break;
                cursor = static_cast<const unsigned char*>(hit);
                if (std::memcmp(cursor, marker, 4) == 0) {
                    found = static_cast<std::size_t>(cursor - data);
                    break;
                }
                ++cursor;
            }
        }
        spent += found;
        if (found == length) {
            if (length > kFrameHeaderSize) m_start = m_buffer.size() - kKeptTailWithoutMarker;
            return 0;
        }

        m_start += found;
        data += found;
        length -= found;
        if (length < kFrameHeaderSize + 1) return 0;

        spent += kCandidateCost;
        if (Crc32(data + 8, kFrameHeaderSize - 8) != GetU32(data + 4)) {
            ++m_start;
            continue;
        }
        const std::uint32_t headerSize = GetU32(data + 8);
        const std::uint32_t rowsSize = GetU32(data + 16);
        const std::uint64_t frameSize = std::uint64_t{kFrameHeaderSize} + headerSize + rowsSize;
        if (frameSize > kMaxFrameSize) {
            ++m_start;
            continue;
        }
        if (length < frameSize) return 0;

        // A damaged frame moves the search on by one byte only (a new frame may begin
        // inside it), so its checksums must not cost time in proportion to its length:
        // RangeCrc keeps resynchronising linear in the bytes received.
        const std::size_t headerBegin = m_start + kFrameHeaderSize;
        const std::size_t rowsBegin = headerBegin + headerSize;
        if (RangeCrc(headerBegin, rowsBegin) != GetU32(data + 12) ||
            RangeCrc(rowsBegin, rowsBegin + rowsSize) != GetU32(data + 20)) {
            ++m_start;
            continue;
        }

        // The frame is whole and intact as sent: a sender made it this way, so a frame
        // that still does not decode is passed over whole, never searched again.
        const unsigned char* compressedHeader = data + kFrameHeaderSize;
        const unsigned char* compressedRows = compressedHeader + headerSize;
        const int format = data[24];
        Row header;
        Rows rows;
        RawBytes headerBlock;
        std::string rowsBlock;
        const bool valid = Inflate(compressedHeader, headerSize, GetU32(data + 32), headerBlock) &&
                           ParseHeader(headerBlock, header) &&
                           Inflate(compressedRows, rowsSize, GetU32(data + 36), rowsBlock) &&
                           ParseRows(rowsBlock, rows);
        m_start += static_cast<std::size_t>(frameSize);
        spent += static_cast<std::size_t>(frameSize);
        if (m_start == m_buffer.size()) {
            // Nothing left: start over, and give back the memory of a large frame.
            Reset();
        }
        if (!valid) continue;

        m_inHeader = std::move(header);
        m_inRows = std::move(rows);
        return format;
    }
}
