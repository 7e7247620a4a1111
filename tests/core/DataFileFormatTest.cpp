#include "engine/BlowfishCipher.h"
#include "engine/DataFileFormat.h"

#include <gtest/gtest.h>

namespace {

using datafile::Bytes;
using datafile::DecodeResult;

BlowfishCipher Cipher() {
    static const unsigned char key[] = "test key of the data file";
    BlowfishCipher cipher;
    cipher.SetKey(key, sizeof key - 1);
    return cipher;
}

Bytes Pattern(std::size_t n) {
    Bytes bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>(i * 31 + 5);
    return bytes;
}

TEST(DataFileFormat, RoundTripsAndPadsToEightBytes) {
    // n + 4 a multiple of 8 (no padding), and lengths that need 1 to 7 bytes of it.
    for (std::size_t n : {0u, 1u, 3u, 4u, 5u, 12u, 100u, 4092u, 4093u}) {
        SCOPED_TRACE(n);
        const Bytes database = Pattern(n);
        Bytes file = datafile::Encode(Cipher(), database);
        EXPECT_EQ(file.size(), BlowfishCipher::PaddedLength(n + 4));
        Bytes decoded;
        ASSERT_EQ(datafile::Decode(Cipher(), file, decoded), DecodeResult::Ok);
        EXPECT_EQ(decoded, database);
    }
    EXPECT_EQ(datafile::Encode(Cipher(), Pattern(12)).size(), 16u);  // L = N + 4
}

TEST(DataFileFormat, FileLengthCheck) {
    const std::pair<std::size_t, bool> cases[] = {{0, false}, {4, false}, {12, false},
                                                  {15, false}, {8, true}, {16, true}};
    for (auto [length, passes] : cases) {
        SCOPED_TRACE(length);
        Bytes file(length, 0), database;
        const DecodeResult result = datafile::Decode(Cipher(), file, database);
        EXPECT_EQ(result != DecodeResult::BadFileLength, passes);
    }
}

Bytes EncipherPlain(Bytes plain) {
    Cipher().EncryptBuffer(plain.data(), plain.data(), plain.size());
    return plain;
}

TEST(DataFileFormat, StoredLengthCheck) {
    struct Case { std::uint32_t stored; std::size_t fileLength; DecodeResult expected; };
    const Case cases[] = {
        {0, 8, DecodeResult::Ok},                 // empty database
        {4, 8, DecodeResult::Ok},                 // exactly fills the file
        {5, 8, DecodeResult::BadStoredLength},    // one byte more than the file holds
        {12, 16, DecodeResult::Ok},
        {0xFFFFFFFFu, 16, DecodeResult::BadStoredLength},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Bytes plain(c.fileLength, 0x5A);
        for (int i = 0; i < 4; ++i) plain[i] = static_cast<unsigned char>(c.stored >> (8 * i));
        Bytes file = EncipherPlain(plain), database;
        EXPECT_EQ(datafile::Decode(Cipher(), file, database), c.expected);
        if (c.expected == DecodeResult::Ok)
            EXPECT_EQ(database, Bytes(c.stored, 0x5A));
    }
}

TEST(DataFileFormat, AnotherKeyIsNotTheDatabase) {
    const Bytes database = Pattern(4000);
    Bytes file = datafile::Encode(Cipher(), database), decoded;
    BlowfishCipher other;
    const unsigned char key[] = "another key";
    other.SetKey(key, sizeof key - 1);
    if (datafile::Decode(other, file, decoded) == DecodeResult::Ok)
        EXPECT_NE(decoded, database);
}

}  // namespace
