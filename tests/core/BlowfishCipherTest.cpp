#include "engine/BlowfishCipher.h"

#include <gtest/gtest.h>
#ifdef TARVIL_HAVE_OPENSSL
#include <openssl/blowfish.h>
#endif

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> FromHex(const std::string& hex) {
    std::vector<unsigned char> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::uint32_t BigEndian(const unsigned char* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

struct Vector {
    const char* key;
    const char* plain;
    const char* cipher;
};

// Published Blowfish test vectors (big-endian halves, as the cipher's authors give them).
const Vector kPublishedVectors[] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
    {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
};

TEST(BlowfishCipher, ReproducesPublishedVectors) {
    for (const Vector& v : kPublishedVectors) {
        SCOPED_TRACE(v.key);
        const auto key = FromHex(v.key), plain = FromHex(v.plain), cipher = FromHex(v.cipher);
        BlowfishCipher bf;
        bf.SetKey(key.data(), key.size());
        std::uint32_t left = BigEndian(plain.data()), right = BigEndian(plain.data() + 4);
        bf.EncryptBlock(left, right);
        EXPECT_EQ(left, BigEndian(cipher.data()));
        EXPECT_EQ(right, BigEndian(cipher.data() + 4));
        bf.DecryptBlock(left, right);
        EXPECT_EQ(left, BigEndian(plain.data()));
        EXPECT_EQ(right, BigEndian(plain.data() + 4));
    }
}

// The buffer functions read each half least significant byte first: byte-swapping the
// halves of a published vector must give the published result.
TEST(BlowfishCipher, BufferUsesLittleEndianHalves) {
    const Vector& v = kPublishedVectors[6];
    const auto key = FromHex(v.key), plain = FromHex(v.plain), cipher = FromHex(v.cipher);
    auto swapHalves = [](std::vector<unsigned char> b) {
        std::swap(b[0], b[3]); std::swap(b[1], b[2]);
        std::swap(b[4], b[7]); std::swap(b[5], b[6]);
        return b;
    };
    BlowfishCipher bf;
    bf.SetKey(key.data(), key.size());
    std::vector<unsigned char> buffer = swapHalves(plain);
    EXPECT_EQ(bf.EncryptBuffer(buffer.data(), buffer.data(), 8), 8u);
    EXPECT_EQ(buffer, swapHalves(cipher));
    bf.DecryptBuffer(buffer.data(), buffer.data(), 8);
    EXPECT_EQ(buffer, swapHalves(plain));
}

#ifdef TARVIL_HAVE_OPENSSL
// OpenSSL's implementation, fed with the halves swapped, for keys of every length up to
// the 56 bytes of the data-file key.
TEST(BlowfishCipher, MatchesOpenSslForKeysUpTo56Bytes) {
    std::mt19937 random(20261214);
    for (int length = 1; length <= 56; ++length) {
        SCOPED_TRACE(length);
        std::vector<unsigned char> key(length), data(64);
        for (auto& b : key) b = static_cast<unsigned char>(random());
        for (auto& b : data) b = static_cast<unsigned char>(random());

        BlowfishCipher ours;
        ours.SetKey(key.data(), key.size());
        std::vector<unsigned char> mine(data.size());
        ours.EncryptBuffer(data.data(), mine.data(), data.size());

        BF_KEY theirs;
        BF_set_key(&theirs, length, key.data());
        for (std::size_t o = 0; o < data.size(); o += 8) {
            unsigned char in[8], out[8];
            for (int i = 0; i < 8; ++i) in[i] = data[o + (i / 4) * 4 + 3 - i % 4];
            BF_ecb_encrypt(in, out, &theirs, BF_ENCRYPT);
            for (int i = 0; i < 8; ++i) ASSERT_EQ(mine[o + (i / 4) * 4 + 3 - i % 4], out[i]);
        }
    }
}

// Blocks are ciphered several at a time: every count of blocks, with 0 to 7 blocks past
// a whole group, gives OpenSSL's blocks and deciphers back, also out of place.
TEST(BlowfishCipher, EveryBlockCountMatchesOpenSsl) {
    const unsigned char key[] = "Tarvil rescue training: datax.dat key #\tBlowfish-ECB2026";
    BlowfishCipher ours;
    ours.SetKey(key, 56);
    BF_KEY theirs;
    BF_set_key(&theirs, 56, key);
    std::mt19937 random(11);
    for (std::size_t blocks = 1; blocks <= 17; ++blocks) {
        SCOPED_TRACE(blocks);
        std::vector<unsigned char> plain(blocks * 8), mine(blocks * 8), back(blocks * 8);
        for (auto& b : plain) b = static_cast<unsigned char>(random());
        ours.EncryptBuffer(plain.data(), mine.data(), plain.size());
        for (std::size_t o = 0; o < plain.size(); o += 8) {
            unsigned char in[8], out[8];
            for (int i = 0; i < 8; ++i) in[i] = plain[o + (i / 4) * 4 + 3 - i % 4];
            BF_ecb_encrypt(in, out, &theirs, BF_ENCRYPT);
            for (int i = 0; i < 8; ++i) ASSERT_EQ(mine[o + (i / 4) * 4 + 3 - i % 4], out[i]) << o;
        }
        ours.DecryptBuffer(mine.data(), back.data(), mine.size());
        EXPECT_EQ(back, plain);
    }
}
#endif

TEST(BlowfishCipher, PaddedLength) {
    const std::pair<std::size_t, std::size_t> cases[] = {{0, 0}, {1, 8}, {7, 8}, {8, 8}, {9, 16}, {16, 16}};
    for (auto [n, padded] : cases)
        EXPECT_EQ(BlowfishCipher::PaddedLength(n), padded) << n;
}

TEST(BlowfishCipher, EncryptBufferZeroFillsTheLastBlock) {
    const unsigned char key[] = "key";
    BlowfishCipher bf;
    bf.SetKey(key, 3);
    unsigned char five[8] = {'h', 'e', 'l', 'l', 'o', 0xAA, 0xBB, 0xCC};  // tail must not count
    unsigned char padded[8] = {'h', 'e', 'l', 'l', 'o', 0, 0, 0};
    unsigned char a[8], b[8];
    EXPECT_EQ(bf.EncryptBuffer(five, a, 5), 8u);
    bf.EncryptBuffer(padded, b, 8);
    EXPECT_EQ(std::vector<unsigned char>(a, a + 8), std::vector<unsigned char>(b, b + 8));
}

TEST(BlowfishCipher, BuffersRoundTripInPlace) {
    const unsigned char key[] = "0123456789";
    BlowfishCipher bf;
    bf.SetKey(key, 10);
    std::vector<unsigned char> data(1000);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7);
    std::vector<unsigned char> work = data;
    work.resize(BlowfishCipher::PaddedLength(work.size()));
    const std::size_t n = bf.EncryptBuffer(work.data(), work.data(), data.size());
    EXPECT_NE(std::vector<unsigned char>(work.begin(), work.begin() + 1000), data);
    bf.DecryptBuffer(work.data(), work.data(), n);
    EXPECT_EQ(std::vector<unsigned char>(work.begin(), work.begin() + 1000), data);
}

// Large buffers are split across the cores: every block must still be enciphered with
// its own bytes, whatever the split (checked against OpenSSL, block by block, where the
// build has it), and the partial last block zero-filled.
TEST(BlowfishCipher, LargeBuffersMatchOpenSslBlockByBlock) {
    const unsigned char key[] = "Tarvil rescue training: datax.dat key #\tBlowfish-ECB2026";
    BlowfishCipher ours;
    ours.SetKey(key, 56);
    std::mt19937 random(7);
    const std::size_t count = (3u << 20) + 5;  // above the split size, odd tail
    std::vector<unsigned char> data(count);
    for (auto& b : data) b = static_cast<unsigned char>(random());

    std::vector<unsigned char> apart(BlowfishCipher::PaddedLength(count));
    ASSERT_EQ(ours.EncryptBuffer(data.data(), apart.data(), count), apart.size());
    std::vector<unsigned char> inPlace = data;
    inPlace.resize(apart.size(), 0xEE);  // room for the padding, not zero on purpose
    ours.EncryptBuffer(inPlace.data(), inPlace.data(), count);
    EXPECT_EQ(inPlace, apart);

    std::vector<unsigned char> plain = data;
    plain.resize(apart.size(), 0);
#ifdef TARVIL_HAVE_OPENSSL
    BF_KEY theirs;
    BF_set_key(&theirs, 56, key);
    for (std::size_t o = 0; o < apart.size(); o += 8) {
        unsigned char in[8], out[8];
        for (int i = 0; i < 8; ++i) in[i] = plain[o + (i / 4) * 4 + 3 - i % 4];
        BF_ecb_encrypt(in, out, &theirs, BF_ENCRYPT);
        for (int i = 0; i < 8; ++i)
            ASSERT_EQ(apart[o + (i / 4) * 4 + 3 - i % 4], out[i]) << "block at " << o;
    }
#endif
    ours.DecryptBuffer(apart.data(), apart.data(), apart.size());
    EXPECT_EQ(apart, plain);
}

}  // namespace
