#include "engine/BlowfishCipher.h"
#include "engine/DataFileFormat.h"

#include <gtest/gtest.h>

#include <algorithm>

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

// Reads a byte sequence in pieces of irregular size, as files and copies deliver them.
datafile::Reader PiecewiseReader(const Bytes& source, std::size_t& offset) {
    return [&source, &offset](unsigned char* out, std::size_t max) -> long long {
        std::size_t n = std::min<std::size_t>(max, source.size() - offset);
        n = std::min<std::size_t>(n, 1 + (offset * 7919) % 3000001);
        std::copy(source.begin() + offset, source.begin() + offset + n, out);
        offset += n;
        return static_cast<long long>(n);
    };
}

datafile::Writer Appender(Bytes& target) {
    return [&target](const unsigned char* data, std::size_t size) {
        target.insert(target.end(), data, data + size);
        return true;
    };
}

// The streamed forms write exactly the layout of the whole-buffer forms, also for
// images larger than one piece of the stream.
TEST(DataFileFormat, StreamedFormsMatchTheLayout) {
    const std::size_t piece = 8u << 20;
    for (std::size_t n : {std::size_t(0), std::size_t(4), std::size_t(5), std::size_t(4093),
                          piece - 4, piece - 3, 2 * piece + 11}) {
        SCOPED_TRACE(n);
        const Bytes database = Pattern(n);
        std::size_t offset = 0;
        Bytes file;
        ASSERT_TRUE(datafile::EncodeStream(Cipher(), n, PiecewiseReader(database, offset),
                                           Appender(file)));
        ASSERT_EQ(file, datafile::Encode(Cipher(), database));

        offset = 0;
        Bytes decoded;
        EXPECT_EQ(datafile::DecodeStream(Cipher(), file.size(), PiecewiseReader(file, offset),
                                         Appender(decoded)),
                  datafile::StreamResult::Ok);
        EXPECT_EQ(decoded, database);
    }
}

// A copy held in memory is enciphered where it lies and gives the same file.
TEST(DataFileFormat, EncodingInPlaceMatchesTheLayout) {
    const std::size_t piece = 8u << 20;
    for (std::size_t n : {std::size_t(0), std::size_t(1), std::size_t(3), std::size_t(4),
                          std::size_t(5), std::size_t(11), std::size_t(12), std::size_t(13),
                          std::size_t(4093), piece + 3, piece + 4, 2 * piece + 11}) {
        SCOPED_TRACE(n);
        const Bytes database = Pattern(n);
        Bytes image = database, file;
        ASSERT_TRUE(datafile::EncodeInPlace(Cipher(), image.data(), n, Appender(file)));
        EXPECT_EQ(file, datafile::Encode(Cipher(), database));
    }
    // A failed write stops the encoding.
    Bytes image = Pattern(100);
    int writes = 0;
    EXPECT_FALSE(datafile::EncodeInPlace(Cipher(), image.data(), image.size(),
                                         [&writes](const unsigned char*, std::size_t) {
                                             ++writes;
                                             return false;
                                         }));
    EXPECT_EQ(writes, 1);
}

TEST(DataFileFormat, StreamedDecodingChecksBeforeWriting) {
    struct Case { std::uint32_t stored; std::size_t fileLength; datafile::StreamResult expected; };
    const Case cases[] = {
        {0, 0, datafile::StreamResult::BadFileLength},
        {0, 12, datafile::StreamResult::BadFileLength},
        {5, 8, datafile::StreamResult::BadStoredLength},
        {0xFFFFFFFFu, 16, datafile::StreamResult::BadStoredLength},
        {12, 16, datafile::StreamResult::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Bytes plain(c.fileLength, 0x5A);
        for (int i = 0; i < 4 && i < int(plain.size()); ++i)
            plain[i] = static_cast<unsigned char>(c.stored >> (8 * i));
        const Bytes file = c.fileLength % 8 == 0 ? EncipherPlain(plain) : plain;
        std::size_t offset = 0;
        Bytes written;
        EXPECT_EQ(datafile::DecodeStream(Cipher(), file.size(), PiecewiseReader(file, offset),
                                         Appender(written)),
                  c.expected);
        EXPECT_EQ(written.size(), c.expected == datafile::StreamResult::Ok ? c.stored : 0u);
    }
    // A file shorter than its announced length is a failed read, not a short database.
    const Bytes file = datafile::Encode(Cipher(), Pattern(100));
    std::size_t offset = 0;
    Bytes written;
    EXPECT_EQ(datafile::DecodeStream(Cipher(), file.size() + 8, PiecewiseReader(file, offset),
                                     Appender(written)),
              datafile::StreamResult::ReadFailed);
}

// The stored length has 4 bytes: an image that cannot be described is refused before
// anything is read or written, never cut down.
TEST(DataFileFormat, ImageBeyondTheFormatIsRefused) {
    bool touched = false;
    const auto read = [&touched](unsigned char*, std::size_t) -> long long {
        touched = true;
        return -1;
    };
    const auto write = [&touched](const unsigned char*, std::size_t) {
        touched = true;
        return true;
    };
    for (std::uint64_t n : {datafile::kMaxDatabaseBytes + 1, std::uint64_t(1) << 32,
                            (std::uint64_t(5) << 30)}) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(datafile::EncodeStream(Cipher(), n, read, write));
        unsigned char image[8] = {};
        EXPECT_FALSE(datafile::EncodeInPlace(Cipher(), image, n, write));
        EXPECT_FALSE(touched);
    }
    // The largest image still gives a file whose length fits the loader's 32 bits.
    EXPECT_LE(BlowfishCipher::PaddedLength(datafile::kMaxDatabaseBytes + 4), 0xFFFFFFFFu);
}

}  // namespace
