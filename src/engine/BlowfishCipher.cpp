#include "BlowfishCipher.h"

#include <cstring>
#include <thread>
#include <vector>

namespace {
#include "BlowfishTables.inc"

inline std::uint32_t LoadLittleEndian(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

inline void StoreLittleEndian(std::uint32_t v, unsigned char* p) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}
}  // namespace

BlowfishCipher::BlowfishCipher() {
    LoadInitialTables();
}

void BlowfishCipher::LoadInitialTables() {
    std::memcpy(m_p.data(), kInitialP, sizeof kInitialP);
    std::memcpy(m_s[0].data(), kInitialS0, sizeof kInitialS0);
    std::memcpy(m_s[1].data(), kInitialS1, sizeof kInitialS1);
    std::memcpy(m_s[2].data(), kInitialS2, sizeof kInitialS2);
    std::memcpy(m_s[3].data(), kInitialS3, sizeof kInitialS3);
}

void BlowfishCipher::SetKey(const unsigned char* key, std::size_t length) {
    LoadInitialTables();
    if (key == nullptr || length == 0)
        return;

    std::size_t j = 0;
    for (auto& p : m_p) {
        std::uint32_t word = 0;
        for (int k = 0; k < 4; ++k) {
            word = (word << 8) | key[j];
            j = (j + 1) % length;
        }
        p ^= word;
    }

    std::uint32_t left = 0, right = 0;
    for (std::size_t i = 0; i < m_p.size(); i += 2) {
        EncryptBlock(left, right);
        m_p[i] = left;
        m_p[i + 1] = right;
    }
    for (auto& box : m_s) {
        for (std::size_t i = 0; i < box.size(); i += 2) {
            EncryptBlock(left, right);
            box[i] = left;
            box[i + 1] = right;
        }
    }
}

namespace {
using SBoxes = std::array<std::array<std::uint32_t, 256>, 4>;

inline std::uint32_t Round(const SBoxes& s, std::uint32_t x) {
    return ((s[0][x >> 24] + s[1][(x >> 16) & 0xFF]) ^ s[2][(x >> 8) & 0xFF]) + s[3][x & 0xFF];
}

// Four independent blocks at once (a round waits for its four table loads, so several
// blocks in flight keep the core busy): 16 rounds over the halves (l[j], r[j]). `p` is the
// P-array in the order of use; deciphering is the same walk with it reversed.
inline void FourBlocks(const std::uint32_t* p, const SBoxes& s, std::uint32_t l[4],
                       std::uint32_t r[4]) {
    std::uint32_t l0 = l[0] ^ p[0], l1 = l[1] ^ p[0], l2 = l[2] ^ p[0], l3 = l[3] ^ p[0];
    std::uint32_t r0 = r[0], r1 = r[1], r2 = r[2], r3 = r[3];
    for (int i = 1; i < 17; i += 2) {
        r0 ^= Round(s, l0) ^ p[i];
        r1 ^= Round(s, l1) ^ p[i];
        r2 ^= Round(s, l2) ^ p[i];
        r3 ^= Round(s, l3) ^ p[i];
        l0 ^= Round(s, r0) ^ p[i + 1];
        l1 ^= Round(s, r1) ^ p[i + 1];
        l2 ^= Round(s, r2) ^ p[i + 1];
        l3 ^= Round(s, r3) ^ p[i + 1];
    }
    // The halves change places at the end.
    l[0] = r0 ^ p[17], l[1] = r1 ^ p[17], l[2] = r2 ^ p[17], l[3] = r3 ^ p[17];
    r[0] = l0, r[1] = l1, r[2] = l2, r[3] = l3;
}

// Enciphers or deciphers (by the order of `p`) the 8-byte blocks [first, last) of
// input into output, which may be the same buffer.
void CipherBlocks(const std::uint32_t* p, const SBoxes& s, const unsigned char* input,
                  unsigned char* output, std::size_t first, std::size_t last) {
    for (std::size_t b = first; b < last; b += 4) {
        // The last one to three blocks go through a local copy, four blocks long.
        unsigned char tail[32] = {};
        const std::size_t n = last - b < 4 ? last - b : 4;
        const unsigned char* in = input + b * 8;
        unsigned char* out = output + b * 8;
        if (n < 4) {
            std::memcpy(tail, in, n * 8);
            in = out = tail;
        }
        std::uint32_t l[4], r[4];
        for (int j = 0; j < 4; ++j) {
            l[j] = LoadLittleEndian(in + j * 8);
            r[j] = LoadLittleEndian(in + j * 8 + 4);
        }
        FourBlocks(p, s, l, r);
        for (int j = 0; j < 4; ++j) {
            StoreLittleEndian(l[j], out + j * 8);
            StoreLittleEndian(r[j], out + j * 8 + 4);
        }
        if (n < 4)
            std::memcpy(output + b * 8, tail, n * 8);
    }
}

// One block through the same rounds.
void OneBlock(const std::uint32_t* p, const SBoxes& s, std::uint32_t& left, std::uint32_t& right) {
    std::uint32_t l[4] = {left}, r[4] = {right};
    FourBlocks(p, s, l, r);
    left = l[0];
    right = r[0];
}

std::array<std::uint32_t, 18> Reversed(const std::array<std::uint32_t, 18>& p) {
    std::array<std::uint32_t, 18> reversed;
    for (std::size_t i = 0; i < p.size(); ++i)
        reversed[i] = p[p.size() - 1 - i];
    return reversed;
}
}  // namespace

void BlowfishCipher::EncryptBlock(std::uint32_t& left, std::uint32_t& right) const {
    OneBlock(m_p.data(), m_s, left, right);
}

void BlowfishCipher::DecryptBlock(std::uint32_t& left, std::uint32_t& right) const {
    OneBlock(Reversed(m_p).data(), m_s, left, right);
}

std::size_t BlowfishCipher::PaddedLength(std::size_t n) {
    return n % 8 == 0 ? n : n - n % 8 + 8;
}

namespace {
// Below this size a second thread costs more than it saves.
constexpr std::size_t kParallelBytes = 1u << 20;

// Runs work(first, last) over the blocks [0, blocks), split across the processor's
// cores when there are enough of them; ECB blocks do not depend on each other.
template <class Work>
void ForEachBlockRange(std::size_t blocks, const Work& work) {
    unsigned threads = std::thread::hardware_concurrency();
    if (threads > 8)
        threads = 8;
    if (threads < 2 || blocks * 8 < kParallelBytes) {
        work(std::size_t(0), blocks);
        return;
    }
    const std::size_t share = (blocks + threads - 1) / threads;
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < threads && t * share < blocks; ++t) {
        const std::size_t first = t * share;
        const std::size_t last = first + share < blocks ? first + share : blocks;
        helpers.emplace_back([&work, first, last] { work(first, last); });
    }
    work(std::size_t(0), share < blocks ? share : blocks);
    for (std::thread& helper : helpers)
        helper.join();
}
}  // namespace

std::size_t BlowfishCipher::EncryptBuffer(const unsigned char* input, unsigned char* output,
                                          std::size_t count) const {
    const std::size_t padded = PaddedLength(count);
    const std::size_t whole = count / 8;
    ForEachBlockRange(whole, [&](std::size_t first, std::size_t last) {
        CipherBlocks(m_p.data(), m_s, input, output, first, last);
    });
    if (padded > whole * 8) {  // the last, partial block, filled up with zero bytes
        unsigned char block[8] = {};
        std::memcpy(block, input + whole * 8, count - whole * 8);
        CipherBlocks(m_p.data(), m_s, block, output + whole * 8, 0, 1);
    }
    return padded;
}

void BlowfishCipher::DecryptBuffer(const unsigned char* input, unsigned char* output,
                                   std::size_t count) const {
    const auto reversed = Reversed(m_p);
    ForEachBlockRange(count / 8, [&](std::size_t first, std::size_t last) {
        CipherBlocks(reversed.data(), m_s, input, output, first, last);
    });
}
