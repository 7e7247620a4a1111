// Frames of the synchronisation protocol against frames built independently by
// tools/make_codec_fixtures.py (Python's zlib and CRC-32), plus damaged byte streams.
#include "engine/FileIo.h"
#include "engine/MessageCodec.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace std::string_literals;

namespace {

using Bytes = std::vector<unsigned char>;

// The key the fixtures were made with.
const std::string kKey = "TarvilSyncFrame";

Bytes Fixture(const std::string& name) {
    Bytes content;
    const std::string path = std::string(TARVIL_TEST_DATA_DIR) + "/codec/" + name + ".frame";
    EXPECT_TRUE(fileio::ReadWholeFile(path, content)) << path;
    return content;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t to) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

// Bytes that hold no part of the fixtures' marker (e1 14 4b 2c).
Bytes Noise(std::size_t size) {
    Bytes noise(size);
    for (std::size_t i = 0; i < size; ++i) noise[i] = static_cast<unsigned char>('a' + i % 26);
    return noise;
}

// Incompressible text, so that a frame's rows block is as long as the text.
std::string RandomText(std::size_t size, unsigned seed) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        text[i] = static_cast<char>(seed >> 16);
    }
    return text;
}

void Append(MessageCodec& codec, const Bytes& bytes) {
    codec.Append(bytes.data(), static_cast<long>(bytes.size()));
}

struct Message {
    Row header;
    Rows rows;
};

// --- The messages of the fixtures (see tools/make_codec_fixtures.py) ------------------

const Message kGetKeys{{{"target", "get_keys"}}, {}};

const Message kEmptyValuesSent{
    {{"target", "put_rows"}, {"tname", "operators"}, {"filter", ""}},
    {{{"id", "1"}, {"name", "Иванов"}, {"phone", ""}},
     {{"id", ""}, {"name", ""}, {"phone", ""}},
     {{"id", "3"}, {"name", ""}, {"phone", "+7 900 000-00-00"}}}};
// Empty values are not sent: they are absent on arrival, and a row of them is lost.
const Message kEmptyValuesReceived{
    {{"target", "put_rows"}, {"tname", "operators"}, {"filter", ""}},
    {{{"id", "1"}, {"name", "Иванов"}}, {{"id", "3"}, {"phone", "+7 900 000-00-00"}}}};

const Message kSetEntity{
    {{"target", "set_entity"}, {"tname", "question"}, {"version", "7"}},
    {{{"id", "101"}, {"text", "Каковы признаки остановки сердца?"}, {"category", "Первая помощь"}},
     {{"id", "102"},
      {"text", "Порядок действий при ожоге кислотой"},
      {"category", "Химическая защита"},
      {"note", "проверено"}},
     {{"id", "103"}, {"text", "Zero byte: \0 and after"s}, {"category", "Тест"}}}};

// Header and table of the short frames built around a damaged part.
const Message kCheck{{{"target", "check"}}, {{{"a", "1"}}}};

void ExpectMessage(const MessageCodec& codec, const Message& expected) {
    EXPECT_EQ(codec.m_inHeader, expected.header);
    EXPECT_EQ(codec.m_inRows, expected.rows);
}

// A frame assembled here, for blocks too large to keep as fixture files.
Bytes BuildFrame(const Bytes& headerZ, std::uint32_t headerSize, const Bytes& rowsZ, std::uint32_t rowsSize) {
    auto put = [](Bytes& out, std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) out[at + i] = static_cast<unsigned char>(value >> (8 * i));
    };
    auto crc = [](const unsigned char* data, std::size_t size) {
        return static_cast<std::uint32_t>(crc32(0, data, static_cast<uInt>(size)));
    };
    Bytes frame(40);
    put(frame, 0, crc(reinterpret_cast<const unsigned char*>(kKey.data()), kKey.size()));
    put(frame, 8, static_cast<std::uint32_t>(headerZ.size()));
    put(frame, 12, crc(headerZ.data(), headerZ.size()));
    put(frame, 16, static_cast<std::uint32_t>(rowsZ.size()));
    put(frame, 20, crc(rowsZ.data(), rowsZ.size()));
    frame[24] = 1;
    put(frame, 32, headerSize);
    put(frame, 36, rowsSize);
    put(frame, 4, crc(frame.data() + 8, 32));
    return Concat({frame, headerZ, rowsZ});
}

// What a frame holds once its blocks are inflated (with zlib): every byte of the frame
// header except the compressed sizes and checksums, and the two blocks before compression.
struct FrameContent {
    Bytes fixedHeaderBytes;  // marker, format, reserved bytes, sizes before compression
    Bytes headerBlock;
    Bytes rowsBlock;
    bool operator==(const FrameContent& other) const {
        return fixedHeaderBytes == other.fixedHeaderBytes && headerBlock == other.headerBlock &&
               rowsBlock == other.rowsBlock;
    }
};

std::uint32_t U32At(const Bytes& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

Bytes InflateWithZlib(const unsigned char* data, std::size_t size, std::uint32_t declared) {
    Bytes block(declared + 1);
    uLongf length = block.size();
    EXPECT_EQ(uncompress(block.data(), &length, data, static_cast<uLong>(size)), Z_OK);
    EXPECT_EQ(length, declared);
    block.resize(length);
    return block;
}

FrameContent ContentOf(const Bytes& frame) {
    if (frame.size() < 40) {
        ADD_FAILURE() << "frame of " << frame.size() << " bytes";
        return {};
    }
    const std::uint32_t headerSize = U32At(frame, 8);
    const std::uint32_t rowsSize = U32At(frame, 16);
    EXPECT_EQ(frame.size(), 40u + headerSize + rowsSize);
    if (frame.size() != 40u + headerSize + rowsSize) return {};
    FrameContent content;
    content.fixedHeaderBytes = Concat({Slice(frame, 0, 4), Slice(frame, 24, 40)});
    content.headerBlock = InflateWithZlib(frame.data() + 40, headerSize, U32At(frame, 32));
    content.rowsBlock = InflateWithZlib(frame.data() + 40 + headerSize, rowsSize, U32At(frame, 36));
    const auto crc = [&](std::size_t from, std::size_t size) {
        return static_cast<std::uint32_t>(crc32(0, frame.data() + from, static_cast<uInt>(size)));
    };
    EXPECT_EQ(U32At(frame, 4), crc(8, 32));
    EXPECT_EQ(U32At(frame, 12), crc(40, headerSize));
    EXPECT_EQ(U32At(frame, 20), crc(40 + headerSize, rowsSize));
    return content;
}

// --- Frames the program sends ----------------------------------------------------------

struct SentCase {
    const char* fixture;
    const Message* sent;
    const Message* received;
};

class SentFrameTest : public testing::TestWithParam<SentCase> {};

// The compressor may choose other bytes than Python's zlib did, but the frame must hold
// exactly what the fixture holds once inflated.
TEST_P(SentFrameTest, EncodesWhatTheFixtureHoldsAndDecodesIt) {
    const SentCase& c = GetParam();
    const Bytes expected = Fixture(c.fixture);
    MessageCodec codec(kKey);

    const Bytes encoded = codec.Encode(c.sent->header, c.sent->rows);
    EXPECT_TRUE(ContentOf(encoded) == ContentOf(expected));

    for (const Bytes& frame : {expected, encoded}) {
        Append(codec, frame);
        EXPECT_EQ(codec.Decode(), 1);
        ExpectMessage(codec, *c.received);
        EXPECT_EQ(codec.BufferedSize(), 0u);
        EXPECT_EQ(codec.Decode(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(MessageCodec, SentFrameTest,
                         testing::Values(SentCase{"good_get_keys", &kGetKeys, &kGetKeys},
                                         SentCase{"good_empty_values", &kEmptyValuesSent, &kEmptyValuesReceived},
                                         SentCase{"good_set_entity", &kSetEntity, &kSetEntity}),
                         [](const testing::TestParamInfo<SentCase>& info) { return std::string(info.param.fixture); });

TEST(MessageCodecTest, MarkerIsTheCrc32OfTheKey) {
    EXPECT_EQ(MessageCodec(kKey).m_marker, 0x2C4B14E1u);
    EXPECT_EQ(MessageCodec("123456789").m_marker, 0xCBF43926u);  // the CRC-32 check value
}

TEST(MessageCodecTest, RoundTripsLongNamesAndAllByteValues) {
    std::string everyByte;
    for (int i = 0; i < 4096; ++i) everyByte += static_cast<char>((i * 7 + i / 256) & 0xFF);
    const std::string longestName(255, 'n');
    const Message message{{{longestName, everyByte}, {"empty", ""}},
                          {{{longestName, "x"}, {"bytes", everyByte}}, {{"single", "\xFF"}}}};

    MessageCodec codec(kKey);
    Append(codec, codec.Encode(message.header, message.rows));
    ASSERT_EQ(codec.Decode(), 1);
    ExpectMessage(codec, message);
}

TEST(MessageCodecTest, RefusesNamesLongerThan255Bytes) {
    const std::string tooLong(256, 'n');
    MessageCodec codec(kKey);
    EXPECT_TRUE(codec.Encode({{tooLong, "v"}}, {}).empty());
    EXPECT_TRUE(codec.Encode({{"target", "x"}}, {{{tooLong, "v"}}}).empty());
    // An empty value is not sent, so its name does not matter.
    EXPECT_FALSE(codec.Encode({{"target", "x"}}, {{{tooLong, ""}}}).empty());
}

// --- Frames only a peer would send, read as the layout says ---------------------------

struct PeerCase {
    const char* fixture;
    int format;
    Message received;
};

class PeerFrameTest : public testing::TestWithParam<PeerCase> {};

TEST_P(PeerFrameTest, IsReadAsTheLayoutSays) {
    const PeerCase& c = GetParam();
    MessageCodec codec(kKey);
    Append(codec, Fixture(c.fixture));
    EXPECT_EQ(codec.Decode(), c.format);
    ExpectMessage(codec, c.received);
    EXPECT_EQ(codec.BufferedSize(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    MessageCodec, PeerFrameTest,
    testing::Values(
        PeerCase{"peer_repeated_header_name", 1, {{{"target", "second"}}, {}}},
        // The declared row count ends the table even if more rows follow.
        PeerCase{"peer_rows_beyond_count", 1, {{{"target", "check"}}, {{{"a", "1"}}}}},
        PeerCase{"peer_zero_count_with_entries", 1, {{{"target", "check"}}, {}}},
        // An entry with an empty value or name still starts its row but sets nothing.
        PeerCase{"peer_empty_names_and_values", 1, {{{"target", "check"}}, {{{"b", "x"}}, {}}}},
        // Bytes past the rows block's own length are not read.
        PeerCase{"peer_rows_trailing_bytes", 1, {{{"target", "check"}}, {{{"a", "1"}}}}},
        // Other formats are handed to the caller with their format byte; format 0 thus
        // looks like "no frame", but the frame is used up all the same.
        PeerCase{"peer_format_0", 0, kCheck},
        PeerCase{"peer_format_2", 2, kCheck}),
    [](const testing::TestParamInfo<PeerCase>& info) { return std::string(info.param.fixture); });

TEST(MessageCodecTest, FrameAfterAFormat0FrameIsTakenByTheNextCall) {
    MessageCodec codec(kKey);
    Append(codec, Concat({Fixture("peer_format_0"), Fixture("good_get_keys")}));
    EXPECT_EQ(codec.Decode(), 0);
    EXPECT_EQ(codec.Decode(), 1);
    ExpectMessage(codec, kGetKeys);
}

// --- Damaged and unsafe frames --------------------------------------------------------

class DamagedFrameTest : public testing::TestWithParam<const char*> {};

// A damaged frame is never handed out, leaves the last message untouched, and does not
// keep the next frame from being found.
TEST_P(DamagedFrameTest, IsSkippedAndTheNextFrameFound) {
    MessageCodec codec(kKey);
    Append(codec, Fixture("good_set_entity"));
    ASSERT_EQ(codec.Decode(), 1);

    const Bytes damaged = Fixture(GetParam());
    ASSERT_FALSE(damaged.empty());
    Append(codec, damaged);
    EXPECT_EQ(codec.Decode(), 0);
    ExpectMessage(codec, kSetEntity);

    Append(codec, Concat({Fixture("good_get_keys"), damaged, Fixture("good_empty_values")}));
    EXPECT_EQ(codec.Decode(), 1);
    ExpectMessage(codec, kGetKeys);
    EXPECT_EQ(codec.Decode(), 1);
    ExpectMessage(codec, kEmptyValuesReceived);
    EXPECT_EQ(codec.Decode(), 0);
    EXPECT_EQ(codec.BufferedSize(), 0u);
}

INSTANTIATE_TEST_SUITE_P(MessageCodec, DamagedFrameTest,
                         testing::Values("bad_frame_header_bit", "bad_reserved_bit", "bad_header_crc", "bad_rows_crc",
                                         "bad_empty_blocks", "bad_compressed_header_bit",
                                         "bad_compressed_rows_bit", "bad_frame_too_large",
                                         "bad_header_not_zlib", "bad_rows_not_zlib", "bad_header_size_short",
                                         "bad_header_size_long", "bad_rows_size_short", "bad_rows_size_long",
                                         "bad_header_size_huge", "bad_header_value_past_end",
                                         "bad_header_name_past_end", "bad_header_cut_in_lengths",
                                         "bad_header_negative_length", "bad_rows_too_short",
                                         "bad_rows_length_beyond_block", "bad_rows_value_past_length_field",
                                         "bad_rows_value_past_block", "bad_rows_cut_in_lengths",
                                         "bad_rows_negative_length", "bad_rows_first_entry_not_row_start"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// A rows block written entry by entry, as a peer may: {starts a row, name, value}.
struct RowEntry {
    bool startsRow;
    std::string name;
    std::string value;
};

Bytes ZlibCompressed(const Bytes& block) {
    uLongf size = compressBound(block.size());
    Bytes out(size);
    EXPECT_EQ(compress(out.data(), &size, block.data(), block.size()), Z_OK);
    out.resize(size);
    return out;
}

Bytes FrameOfEntries(std::uint32_t rowCount, const std::vector<RowEntry>& entries) {
    auto put = [](Bytes& out, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
    };
    Bytes rows;
    for (const RowEntry& e : entries) {
        rows.push_back(e.startsRow ? 1 : 0);
        rows.push_back(static_cast<unsigned char>(e.name.size()));
        put(rows, static_cast<std::uint32_t>(e.value.size()));
        rows.insert(rows.end(), e.name.begin(), e.name.end());
        rows.insert(rows.end(), e.value.begin(), e.value.end());
    }
    Bytes block;
    put(block, static_cast<std::uint32_t>(rows.size() + 8));
    put(block, rowCount);
    block.insert(block.end(), rows.begin(), rows.end());
    const Bytes header = {6, 5, 0, 0, 0, 't', 'a', 'r', 'g', 'e', 't', 'c', 'h', 'e', 'c', 'k'};
    return BuildFrame(ZlibCompressed(header), static_cast<std::uint32_t>(header.size()), ZlibCompressed(block),
                      static_cast<std::uint32_t>(block.size()));
}

// A document's value is taken out of the inflated block without a copy; wherever it
// stands and whatever repeats its name, the table is the one the entries describe.
TEST(MessageCodecTest, ReadsLargeValuesWhereverTheyStand) {
    const std::string big = RandomText(300 * 1024, 3);
    const std::string other = RandomText(100 * 1024, 4);
    struct Case {
        const char* what;
        std::uint32_t rowCount;
        std::vector<RowEntry> entries;
        Rows expected;
    };
    const Case cases[] = {
        {"alone", 1, {{true, "doc", big}}, {{{"doc", big}}}},
        {"between fields", 1, {{true, "a", "1"}, {false, "doc", big}, {false, "z", "2"}},
         {{{"a", "1"}, {"doc", big}, {"z", "2"}}}},
        {"in a later row beside another large value", 3,
         {{true, "id", "1"}, {false, "doc", other}, {true, "id", "2"}, {false, "doc", big}, {true, "id", "3"}},
         {{{"id", "1"}, {"doc", other}}, {{"id", "2"}, {"doc", big}}, {{"id", "3"}}}},
        {"replaced by a later value of its name", 1, {{true, "doc", big}, {false, "doc", "short"}},
         {{{"doc", "short"}}}},
        {"replacing an earlier value of its name", 1, {{true, "doc", "short"}, {false, "doc", big}},
         {{{"doc", big}}}},
        {"of the same name in the next row", 2, {{true, "doc", big}, {true, "doc", "next"}},
         {{{"doc", big}}, {{"doc", "next"}}}},
        {"beyond the declared rows", 1, {{true, "id", "1"}, {true, "doc", big}}, {{{"id", "1"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MessageCodec codec(kKey);
        Append(codec, FrameOfEntries(c.rowCount, c.entries));
        ASSERT_EQ(codec.Decode(), 1);
        EXPECT_EQ(codec.m_inHeader, (Row{{"target", "check"}}));
        EXPECT_TRUE(codec.m_inRows == c.expected);
    }
}

// Encode reuses the storage of earlier frames: whatever came before (larger, smaller,
// refused, on another thread), each message gives the same frame, which decodes to it.
TEST(MessageCodecTest, EncodesAlikeWhateverWasEncodedBefore) {
    const Row header{{"target", "set_entity"}};
    // A station's report carries every key it holds in its header.
    const Row report{{"target", "keys"}, {"keys_question", RandomText(250 * 1024, 8)}};
    const std::vector<std::pair<Row, Rows>> messages = {
        {header, {{{"doc", RandomText(300 * 1024, 5)}}}},
        {report, {}},
        {header, {{{"id", "7"}}}},
        {header, {{{std::string(256, 'n'), "a name too long to send"}}}},
        {header, {{{"doc", RandomText(200 * 1024, 6)}, {"id", "8"}}, {{"doc", RandomText(150 * 1024, 7)}}}},
        {{{"target", "keys"}, {"keys_question", RandomText(100 * 1024, 9)}}, {}},
        {header, {}},
    };
    MessageCodec codec(kKey);
    std::vector<Bytes> inOrder;
    for (const auto& [head, rows] : messages) inOrder.push_back(codec.Encode(head, rows));
    for (std::size_t i = messages.size(); i-- > 0;) {
        SCOPED_TRACE("message " + std::to_string(i));
        const auto& [head, rows] = messages[i];
        Bytes again;
        std::thread([&] { again = codec.Encode(head, rows); }).join();
        EXPECT_TRUE(again == inOrder[i]);
        EXPECT_TRUE(codec.Encode(head, rows) == inOrder[i]);
        EXPECT_EQ(inOrder[i].empty(), i == 3);
        if (inOrder[i].empty()) continue;
        MessageCodec receiver(kKey);
        Append(receiver, inOrder[i]);
        ASSERT_EQ(receiver.Decode(), 1);
        EXPECT_TRUE(receiver.m_inHeader == head);
        EXPECT_TRUE(receiver.m_inRows == rows);
    }
}

// A block that inflates beyond 256 MiB is refused before any memory is set aside for it,
// even when it is a genuine zlib stream of exactly the declared size.
TEST(MessageCodecTest, RefusesBlocksDeclaredLargerThan256MiB) {
    struct Case {
        std::uint64_t rowsSize;
        bool accepted;
    };
    for (const Case c : {Case{1u << 20, true}, Case{(256u << 20) + 1, false}}) {
        SCOPED_TRACE(c.rowsSize);
        // Rows block: length 8, no rows, then zeros up to the size.
        Bytes rowsZ(1 << 20);
        z_stream stream{};
        ASSERT_EQ(deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_RLE), Z_OK);
        const Bytes zeros(1 << 20, 0);
        const unsigned char prefix[8] = {8, 0, 0, 0, 0, 0, 0, 0};
        std::uint64_t left = c.rowsSize;
        std::size_t written = 0;
        int rc = Z_OK;
        bool first = true;
        while (rc != Z_STREAM_END) {
            if (stream.avail_in == 0) {
                const std::size_t chunk = first ? 8 : static_cast<std::size_t>(std::min<std::uint64_t>(left, zeros.size()));
                stream.next_in = const_cast<unsigned char*>(first ? prefix : zeros.data());
                stream.avail_in = static_cast<uInt>(chunk);
                left -= chunk;
                first = false;
            }
            stream.next_out = rowsZ.data() + written;
            stream.avail_out = static_cast<uInt>(rowsZ.size() - written);
            rc = deflate(&stream, left == 0 ? Z_FINISH : Z_NO_FLUSH);
            ASSERT_NE(rc, Z_STREAM_ERROR);
            written = rowsZ.size() - stream.avail_out;
            ASSERT_LT(written, rowsZ.size());
        }
        deflateEnd(&stream);
        rowsZ.resize(written);

        const Bytes headerBlock = {6, 5, 0, 0, 0, 't', 'a', 'r', 'g', 'e', 't', 'c', 'h', 'e', 'c', 'k'};
        uLongf headerZSize = compressBound(headerBlock.size());
        Bytes headerZ(headerZSize);
        ASSERT_EQ(compress(headerZ.data(), &headerZSize, headerBlock.data(), headerBlock.size()), Z_OK);
        headerZ.resize(headerZSize);

        MessageCodec codec(kKey);
        Append(codec, Concat({BuildFrame(headerZ, static_cast<std::uint32_t>(headerBlock.size()), rowsZ,
                                         static_cast<std::uint32_t>(c.rowsSize)),
                              Fixture("good_get_keys")}));
        if (c.accepted) {
            EXPECT_EQ(codec.Decode(), 1);
            ExpectMessage(codec, {{{"target", "check"}}, {}});
        }
        EXPECT_EQ(codec.Decode(), 1);
        ExpectMessage(codec, kGetKeys);
    }
}

// --- Byte streams ---------------------------------------------------------------------

TEST(MessageCodecTest, DecodesTwoFramesOfOneAppendOneByOne) {
    MessageCodec codec(kKey);
    Append(codec, Concat({Fixture("good_get_keys"), Fixture("good_set_entity")}));
    EXPECT_EQ(codec.Decode(), 1);
    ExpectMessage(codec, kGetKeys);
    EXPECT_EQ(codec.Decode(), 1);
    ExpectMessage(codec, kSetEntity);
    EXPECT_EQ(codec.Decode(), 0);
}

TEST(MessageCodecTest, DecodesAFrameSplitInThreeOnlyOnceItsLastByteArrived) {
    const Bytes frame = Fixture("good_set_entity");
    const std::size_t size = frame.size();
    const std::pair<std::size_t, std::size_t> splits[] = {
        {1, 2}, {3, 4}, {4, 40}, {40, 41}, {39, size - 1}, {41, 42}, {100, size - 1}, {200, 201}};
    for (const auto& [first, second] : splits) {
        SCOPED_TRACE(std::to_string(first) + "/" + std::to_string(second));
        MessageCodec codec(kKey);
        Append(codec, Slice(frame, 0, first));
        EXPECT_EQ(codec.Decode(), 0);
        Append(codec, Slice(frame, first, second));
        EXPECT_EQ(codec.Decode(), 0);
        EXPECT_EQ(codec.BufferedSize(), second);
        Append(codec, Slice(frame, second, size));
        EXPECT_EQ(codec.Decode(), 1);
        ExpectMessage(codec, kSetEntity);
    }
}

TEST(MessageCodecTest, DecodesALargeFrameArrivingInSmallReads) {
    std::string noise;
    std::uint32_t state = 12345;
    for (int i = 0; i < (3 << 20); ++i) {
        state = state * 1103515245u + 12345u;
        noise += static_cast<char>(state >> 24);
    }
    const Message message{{{"target", "set_entity"}}, {{{"file_content", noise}}}};
    MessageCodec codec(kKey);
    const Bytes frame = codec.Encode(message.header, message.rows);
    ASSERT_GT(frame.size(), noise.size());

    const std::size_t read = 4096;
    for (std::size_t at = 0; at < frame.size(); at += read) {
        const std::size_t count = std::min(read, frame.size() - at);
        codec.Append(frame.data() + at, static_cast<long>(count));
        ASSERT_EQ(codec.Decode(), at + count == frame.size() ? 1 : 0) << at;
    }
    ExpectMessage(codec, message);
    EXPECT_EQ(codec.BufferedSize(), 0u);
}

TEST(MessageCodecTest, SkipsGarbageBeforeAndBetweenFrames) {
    const Bytes frame = Fixture("good_get_keys");
    // A marker followed by rubbish looks like a frame start until its checksum is read.
    const Bytes falseStart = Concat({Slice(frame, 0, 4), Noise(60)});
    MessageCodec codec(kKey);
    Append(codec, Concat({Noise(100), Slice(frame, 0, 3), falseStart, Fixture("good_set_entity"), Noise(7),
                          falseStart, Slice(frame, 0, 30), frame, Noise(5)}));
    EXPECT_EQ(codec.Decode(), 1);
    ExpectMessage(codec, kSetEntity);
    EXPECT_EQ(codec.Decode(), 1);
    ExpectMessage(codec, kGetKeys);
    EXPECT_EQ(codec.Decode(), 0);
    EXPECT_EQ(codec.BufferedSize(), 5u);
}

TEST(MessageCodecTest, DropsBytesWithoutMarkerDownToTheLast23OnceMoreThan40AreBuffered) {
    const std::pair<std::size_t, std::size_t> cases[] = {{4, 4}, {5, 5}, {40, 40}, {41, 23}, {1000, 23}};
    for (const auto& [appended, kept] : cases) {
        SCOPED_TRACE(appended);
        MessageCodec codec(kKey);
        Append(codec, Noise(appended));
        EXPECT_EQ(codec.Decode(), 0);
        EXPECT_EQ(codec.BufferedSize(), kept);
    }
}

TEST(MessageCodecTest, KeepsAFrameStartThatArrivesBehindGarbage) {
    const Bytes frame = Fixture("good_get_keys");
    // Only the marker arrived: it sits in the last four bytes, which are not searched,
    // but are among the 23 kept.
    {
        MessageCodec codec(kKey);
        Append(codec, Concat({Noise(100), Slice(frame, 0, 4)}));
        EXPECT_EQ(codec.Decode(), 0);
        EXPECT_EQ(codec.BufferedSize(), 23u);
        Append(codec, Slice(frame, 4, frame.size()));
        EXPECT_EQ(codec.BufferedSize(), 23u + frame.size() - 4);
        EXPECT_EQ(codec.Decode(), 1);
        ExpectMessage(codec, kGetKeys);
    }
    // Part of the frame header arrived: the garbage before it goes at once.
    {
        MessageCodec codec(kKey);
        Append(codec, Concat({Noise(100), Slice(frame, 0, 30)}));
        EXPECT_EQ(codec.Decode(), 0);
        EXPECT_EQ(codec.BufferedSize(), 30u);
        Append(codec, Slice(frame, 30, frame.size()));
        EXPECT_EQ(codec.BufferedSize(), frame.size());
        EXPECT_EQ(codec.Decode(), 1);
        ExpectMessage(codec, kGetKeys);
    }
}

// A frame is looked at only once more than 40 bytes are there, even if it is all header.
TEST(MessageCodecTest, WaitsFor41BytesEvenForAFrameOf40) {
    const Bytes headerOnly = Fixture("bad_empty_blocks");
    ASSERT_EQ(headerOnly.size(), 40u);
    MessageCodec codec(kKey);
    Append(codec, headerOnly);
    EXPECT_EQ(codec.Decode(), 0);
    EXPECT_EQ(codec.BufferedSize(), 40u);
    Append(codec, Fixture("good_get_keys"));
    EXPECT_EQ(codec.Decode(), 1);
    ExpectMessage(codec, kGetKeys);
}

// Frames and garbage fed in reads of every size from 1 byte up, with Decode after each
// read as a receiver does: every frame comes out once, in order.
TEST(MessageCodecTest, DecodesEveryFrameOfAStreamWhateverItsReadSizes) {
    const Bytes stream = Concat({Noise(50), Fixture("good_get_keys"), Fixture("good_set_entity"),
                                 Fixture("bad_compressed_rows_bit"), Noise(3), Fixture("good_empty_values"),
                                 Fixture("good_set_entity"), Noise(90), Fixture("good_get_keys")});
    const std::vector<const Message*> expected = {&kGetKeys, &kSetEntity, &kEmptyValuesReceived, &kSetEntity,
                                                  &kGetKeys};
    for (std::size_t readSize : {1, 2, 7, 40, 41, 97, 1000}) {
        SCOPED_TRACE(readSize);
        MessageCodec codec(kKey);
        std::vector<Message> received;
        for (std::size_t at = 0; at < stream.size(); at += readSize) {
            codec.Append(stream.data() + at, static_cast<long>(std::min(readSize, stream.size() - at)));
            while (codec.Decode() == 1) received.push_back({codec.m_inHeader, codec.m_inRows});
        }
        ASSERT_EQ(received.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(received[i].header, expected[i]->header) << i;
            EXPECT_EQ(received[i].rows, expected[i]->rows) << i;
        }
    }
}

// --- Resynchronisation ------------------------------------------------------------------


// A frame header whose own checksum is right and whose blocks reach `span` bytes past
// its end, with block checksums that are wrong: a candidate the search must reject.
Bytes CraftedCandidate(std::uint32_t span) {
    auto put = [](Bytes& out, std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) out[at + i] = static_cast<unsigned char>(value >> (8 * i));
    };
    Bytes frame(40);
    put(frame, 0, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(kKey.data()), kKey.size())));
    put(frame, 8, 3);
    put(frame, 12, 0x12345678);
    put(frame, 16, span - 3);
    put(frame, 20, 0x9abcdef0);
    frame[24] = 1;
    put(frame, 32, 100);
    put(frame, 36, 100);
    put(frame, 4, static_cast<std::uint32_t>(crc32(0, frame.data() + 8, 32)));
    return frame;
}

// Long blocks at every alignment against the codec's stored checksums: intact frames are
// decoded, and one flipped bit anywhere in a long block is still noticed.
TEST(MessageCodecTest, ChecksLongBlocksAtEveryOffset) {
    MessageCodec encoder(kKey);
    const Message big{{{"target", "set_entity"}}, {{{"file_content", RandomText(5000, 7)}}}};
    const Bytes frame = encoder.Encode(big.header, big.rows);
    ASSERT_GT(frame.size(), 5000u);
    for (std::size_t offset : {0, 1, 37, 255, 256, 257, 700}) {
        SCOPED_TRACE(offset);
        for (std::size_t flip : {std::size_t{0}, std::size_t{300}, frame.size() / 2, frame.size() - 1}) {
            Bytes damaged = frame;
            if (flip != 0) damaged[flip] ^= 0x10;
            MessageCodec codec(kKey);
            Append(codec, Concat({Noise(offset), damaged, Fixture("good_get_keys")}));
            if (flip == 0) {
                ASSERT_EQ(codec.Decode(), 1);
                ExpectMessage(codec, big);
            }
            ASSERT_EQ(codec.Decode(), 1) << flip;
            ExpectMessage(codec, kGetKeys);
        }
    }
}

// A burst of candidate headers that each claim the rest of the burst, with valid frames
// among them: every valid frame comes out, in order, and a small budget makes Decode
// stop and resume rather than search the whole burst in one call.
TEST(MessageCodecTest, ResynchronisesThroughCraftedCandidatesInSlices) {
    const Bytes goodA = Fixture("good_get_keys");
    const Bytes goodB = Fixture("good_set_entity");
    const std::size_t count = 2000;
    const std::size_t burstSize = count * 40 + goodA.size() + goodB.size();
    Bytes stream;
    for (std::size_t i = 0; i < count; ++i) {
        if (i == count / 2) stream = Concat({stream, goodA});
        stream = Concat({stream, CraftedCandidate(static_cast<std::uint32_t>(burstSize - stream.size() - 40))});
    }
    stream = Concat({stream, goodB});
    ASSERT_EQ(stream.size(), burstSize);

    MessageCodec codec(kKey);
    Append(codec, stream);
    std::vector<Message> received;
    std::size_t slices = 0;
    for (int result; (result = codec.Decode(64 * 1024)) != 0;) {
        if (result == MessageCodec::kMoreToScan)
            ++slices;
        else
            received.push_back({codec.m_inHeader, codec.m_inRows});
    }
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].header, kGetKeys.header);
    EXPECT_EQ(received[1].header, kSetEntity.header);
    EXPECT_EQ(received[1].rows, kSetEntity.rows);
    EXPECT_GT(slices, 10u);
    EXPECT_EQ(codec.BufferedSize(), 0u);
}

// A frame whose checksums hold but whose blocks do not decode was sent that way: it is
// passed over whole, and the frame after it is found.
TEST(MessageCodecTest, PassesOverAnIntactFrameThatDoesNotDecode) {
    const Bytes notZlib = {1, 2, 3, 4, 5, 6, 7, 8};
    const Bytes inner = Fixture("good_set_entity");
    MessageCodec codec(kKey);
    Append(codec, Concat({BuildFrame(notZlib, 8, inner, 100), Fixture("good_get_keys")}));
    EXPECT_EQ(codec.Decode(), 1);
    ExpectMessage(codec, kGetKeys);
    EXPECT_EQ(codec.Decode(), 0);
}

// What is left of a lost connection's stream (here a header announcing 100 MiB) is
// dropped, so the first frame of the next connection is taken at once.
TEST(MessageCodecTest, ResetDropsWhatIsLeftOfTheOldStream) {
    MessageCodec codec(kKey);
    Append(codec, Concat({Fixture("good_set_entity"), CraftedCandidate(104857600 - 80)}));
    ASSERT_EQ(codec.Decode(), 1);
    Append(codec, Fixture("good_get_keys"));
    EXPECT_EQ(codec.Decode(), 0);  // still waiting for the announced frame
    codec.Reset();
    EXPECT_EQ(codec.BufferedSize(), 0u);
    Append(codec, Fixture("good_get_keys"));
    EXPECT_EQ(codec.Decode(), 1);
    ExpectMessage(codec, kGetKeys);
}

TEST(MessageCodecTest, AppendIgnoresNullDataAndCountsBelowOne) {
    const Bytes frame = Fixture("good_get_keys");
    MessageCodec codec(kKey);
    codec.Append(nullptr, 10);
    codec.Append(frame.data(), 0);
    codec.Append(frame.data(), -5);
    EXPECT_EQ(codec.BufferedSize(), 0u);
    codec.Append(frame.data(), 10);
    EXPECT_EQ(codec.BufferedSize(), 10u);
}

}  // namespace
