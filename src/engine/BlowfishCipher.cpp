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

inline std::uint32_t BlowfishCipher::Round(std::uint32_t x) const {
    return ((m_s[0][x >> 24] + m_s[1][(x >> 16) & 0xFF]) ^ m_s[2][(x >> 8) & 0xFF]) +
           m_s[3][x & 0xFF];
}

void BlowfishCipher::EncryptBlock(std::uint32_t& left, std::uint32_t& right) const {
    std::uint32_t l = left, r = right;
    for (int i = 0; i < 16; i += 2) {
        l ^= m_p[i];
        r ^= Round(l);
        r ^= m_p[i + 1];
        l ^= Round(r);
    }
    l ^= m_p[16];
    r ^= m_p[17];
    left = r;
    right = l;
}

void BlowfishCipher::DecryptBlock(std::uint32_t& left, std::uint32_t& right) const {
    std::uint32_t l = left, r = right;
    for (int i = 17; i > 1; i -= 2) {
        l ^= m_p[i];
        r ^= Round(l);
        r ^= m_p[i - 1];
        l ^= Round(r);
    }
    l ^= m_p[1];
    r ^= m_p[0];
    left = r;
    right = l;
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
        for (std::size_t o = first * 8; o < last * 8; o += 8) {
            std::uint32_t left = LoadLittleEndian(input + o),
                          right = LoadLittleEndian(input + o + 4);
            EncryptBlock(left, right);
            StoreLittleEndian(left, output + o);
            StoreLittleEndian(right, output + o + 4);
        }
    });
    if (padded > whole * 8) {  // the last, partial block, filled up with zero bytes
        const std::size_t o = whole * 8;
        unsigned char block[8] = {};
        std::memcpy(block, input + o, count - o);
        std::uint32_t left = LoadLittleEndian(block), right = LoadLittleEndian(block + 4);
        EncryptBlock(left, right);
        StoreLittleEndian(left, output + o);
        StoreLittleEndian(right, output + o + 4);
    }
    return padded;
}

void BlowfishCipher::DecryptBuffer(const unsigned char* input, unsigned char* output,
                                   std::size_t count) const {
    ForEachBlockRange(count / 8, [&](std::size_t first, std::size_t last) {
        for (std::size_t o = first * 8; o < last * 8; o += 8) {
            std::uint32_t left = LoadLittleEndian(input + o),
                          right = LoadLittleEndian(input + o + 4);
            DecryptBlock(left, right);
            StoreLittleEndian(left, output + o);
            StoreLittleEndian(right, output + o + 4);
        }
    });
}
