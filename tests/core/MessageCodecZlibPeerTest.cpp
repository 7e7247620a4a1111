// The codec against a peer that shares no code with it: tools/zlib_frame_peer.py frames
// and reads messages with Python's zlib. Our frames must be read by it, and its frames,
// at every compression level, by us.
#include "engine/MessageCodec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

using Bytes = std::vector<unsigned char>;

// The same key is given to our codec and passed to the peer tool right after its mode word, so
// both sides frame with it.
const std::string kKey = "TarvilSyncFrame";

// Expected and decoded messages are compared field by field with ==, so the header and each row
// compare as whole Row values.
struct Message {
    Row header;
    Rows rows;
};

// --- Message text of the peer tool: H/F lines with "x" + hexadecimal names and values ---

std::string Token(const std::string& text) {
    // Each byte becomes two lower-case hex digits after a leading "x". For example, "A" (0x41)
    // gives 4 and 1, so "x41". Empty text gives just "x", so every token is still a non-empty word
    // for the stream reader.
    static const char kDigits[] = "0123456789abcdef";
    std::string token = "x";
    for (const unsigned char c : text) {
        token += kDigits[c >> 4];
        token += kDigits[c & 15];
    }
    return token;
}

// Skips the "x" at index 0 and reads digit pairs. "x41" gives 'A', and "x" gives an empty string.
// A lone trailing digit is ignored because of the i + 1 < size test.
std::string FromToken(const std::string& token) {
    std::string text;
    for (std::size_t i = 1; i + 1 < token.size(); i += 2)
        text += static_cast<char>(std::stoi(token.substr(i, 2), nullptr, 16));
    return text;
}

// Header lines come first. Each row then opens with an "R" line followed by its F lines. Tokens
// hide spaces, newlines and zero bytes, so one field always fits on one line.
std::string MessageText(const Message& message) {
    std::string text;
    for (const auto& [name, value] : message.header) text += "H " + Token(name) + " " + Token(value) + "\n";
    for (const Row& row : message.rows) {
        text += "R\n";
        for (const auto& [name, value] : row) text += "F " + Token(name) + " " + Token(value) + "\n";
    }
    return text;
}

Message ParseMessageText(const std::string& text) {
    Message message;
    std::istringstream lines(text);
    // Reads whitespace-separated words. An F line is stored in the most recently opened row, so it
    // relies on MessageText writing "R" before that row's fields. A repeated name keeps the last
    // value, because operator[] overwrites.
    for (std::string kind, name, value; lines >> kind;) {
        if (kind == "R") {
            message.rows.emplace_back();
            continue;
        }
        lines >> name >> value;
        if (kind == "H")
            message.header[FromToken(name)] = FromToken(value);
        else
            message.rows.back()[FromToken(name)] = FromToken(value);
    }
    return message;
}

// --- Messages ------------------------------------------------------------------------------

// Bytes that deflate can hardly shrink, so that the stream holds stored blocks.
std::string RandomBytes(std::size_t size, std::uint32_t seed) {
    std::string text(size, '\0');
    for (char& c : text) {
        // Each byte is the top 8 bits of a 32-bit step whose unsigned wraparound is defined. The
        // same seed always gives the same bytes, so the sent and expected messages match.
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 24);
    }
    return text;
}

// Upper-case hexadecimal of repetitive text, as documents travel: long matches, Huffman blocks.
std::string DocumentHex(std::size_t size) {
    // Each UTF-8 byte of the words, Cyrillic ones included, becomes two upper-case hex digits.
    static const char* const kWords[] = {"огонь ", "вода ", "спасатель ", "лестница ", "rope ", "mask "};
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    std::uint32_t seed = 99;
    while (hex.size() < size) {
        seed = seed * 1103515245u + 12345u;
        // (seed >> 16) % 6 picks one of the six words. Whole words are appended until the size is
        // reached, and the resize below may cut the last one mid-word.
        for (const unsigned char c : std::string(kWords[(seed >> 16) % 6])) {
            hex += kDigits[c >> 4];
            hex += kDigits[c & 15];
        }
    }
    hex.resize(size);
    return hex;
}

std::string EveryByte() {
    std::string text;
    // 512 steps give every byte value from 0 to 255 twice, zero bytes included.
    for (int i = 0; i < 512; ++i) text += static_cast<char>(i & 0xFF);
    return text;
}

struct Case {
    const char* name;
    Message sent;
    // Differs from sent only in the empty_values case.
    Message received;  // empty values of the table are not sent
};

std::vector<Case> Cases() {
    const Message getKeys{{{"target", "get_keys"}}, {}};
    // In the expected result, the header keeps its empty "filter". In the rows, the empty "phone"
    // is dropped, and the row holding only an empty "id" disappears entirely.
    const Message emptyValues{{{"target", "put_rows"}, {"filter", ""}},
                              {{{"id", "1"}, {"name", "Иванов"}, {"phone", ""}}, {{"id", ""}}, {{"id", "3"}}}};
    const Message emptyValuesReceived{{{"target", "put_rows"}, {"filter", ""}},
                                      {{{"id", "1"}, {"name", "Иванов"}}, {{"id", "3"}}}};
    // The ""s literals keep their embedded zero bytes, which a plain literal would cut off. The
    // names are 255 bytes long and use every byte value.
    const Message bytes{{{"target", "set_entity"}, {std::string(255, 'n'), EveryByte()}, {"zero", "a\0b"s}},
                        {{{"id", "7"}, {EveryByte().substr(1, 255), EveryByte()}}, {{"\xFF", "\0"s}}}};
    // 3 << 20 hex characters (3 MiB) and 1 << 20 random bytes (1 MiB) make the frames large.
    const Message book{{{"target", "set_entity"}, {"tname", "book"}},
                       {{{"id", "1"}, {"file_content", DocumentHex(3 << 20)}, {"title", "Учебник"}},
                        {{"id", "2"}, {"file_content", RandomBytes(1 << 20, 5)}}}};
    return {{"get_keys", getKeys, getKeys},
            {"empty_values", emptyValues, emptyValuesReceived},
            {"every_byte", bytes, bytes},
            {"books", book, book}};
}

class ZlibPeerTest : public testing::Test {
protected:
    void SetUp() override {
        // Naming the directory by process id and test name keeps concurrent runs and tests apart.
        // remove_all first clears any leftovers.
        m_dir = fs::temp_directory_path() /
                ("tarvil-zlibpeer-" + std::to_string(::getpid()) + "-" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Runs the peer tool; returns its exit status, its complaints in m_errors.
    int Peer(const std::string& arguments) {
        const fs::path errors = m_dir / "stderr.txt";
        // Single quotes keep spaces in paths intact through the shell. stderr goes to a file that
        // is read back as m_errors.
        const std::string command = std::string("'") + TARVIL_PYTHON + "' '" + TARVIL_FRAME_PEER + "' " +
                                    arguments + " 2>'" + errors.string() + "'";
        const int status = std::system(command.c_str());
        m_errors = Read(errors);
        // A tool killed by a signal yields -1, which fails every status check.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void Write(const fs::path& path, const std::string& content) {
        std::ofstream(path, std::ios::binary) << content;
    }
    // Quotes a path under m_dir for the command line.
    std::string P(const std::string& name) const { return "'" + (m_dir / name).string() + "'"; }

    fs::path m_dir;
    std::string m_errors;
};

// Python starts slowly: every test runs the peer tool once for all its frames.
TEST_F(ZlibPeerTest, OurFramesAreReadByZlib) {
    MessageCodec codec(kKey);
    const std::vector<Case> cases = Cases();
    // One run of the tool with pairs of arguments: an input frame and the text file to write.
    std::string arguments = "decode " + kKey;
    for (const Case& c : cases) {
        const Bytes frame = codec.Encode(c.sent.header, c.sent.rows);
        ASSERT_FALSE(frame.empty()) << c.name;
        Write(m_dir / (c.name + ".frame"s), std::string(frame.begin(), frame.end()));
        arguments += " " + P(c.name + ".frame"s) + " " + P(c.name + ".txt"s);
    }
    ASSERT_EQ(Peer(arguments), 0) << m_errors;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Compared against received, not sent, so dropping empty values is checked too.
        const Message read = ParseMessageText(Read(m_dir / (c.name + ".txt"s)));
        EXPECT_EQ(read.header, c.received.header);
        EXPECT_EQ(read.rows, c.received.rows);
    }
}

TEST_F(ZlibPeerTest, ZlibFramesOfEveryLevelAreReadByUs) {
    const std::vector<Case> cases = Cases();
    // Level 0 stores without compressing, and -1 is zlib's default level.
    const char* const levels[] = {"0", "1", "6", "9", "-1"};
    std::string arguments = "encode " + kKey;
    for (const Case& c : cases) {
        Write(m_dir / (c.name + ".txt"s), MessageText(c.sent));
        for (const char* level : levels)
            arguments += " "s + level + " " + P(c.name + ".txt"s) + " " + P(c.name + "_"s + level + ".frame");
    }
    ASSERT_EQ(Peer(arguments), 0) << m_errors;
    for (const Case& c : cases) {
        for (const char* level : levels) {
            SCOPED_TRACE(std::string(c.name) + " at level " + level);
            const std::string frame = Read(m_dir / (c.name + "_"s + level + ".frame"));
            // A fresh codec per frame, so no buffered state carries over from another case.
            MessageCodec codec(kKey);
            // The whole frame is appended at once. Decode must report 1, and a BufferedSize of 0
            // shows that no bytes were left over.
            codec.Append(reinterpret_cast<const unsigned char*>(frame.data()), static_cast<long>(frame.size()));
            ASSERT_EQ(codec.Decode(), 1);
            EXPECT_EQ(codec.m_inHeader, c.received.header);
            EXPECT_EQ(codec.m_inRows, c.received.rows);
            EXPECT_EQ(codec.BufferedSize(), 0u);
        }
    }
}

// The peer tool is strict enough to notice a broken frame: otherwise the tests above
// would prove nothing.
TEST_F(ZlibPeerTest, PeerRefusesDamagedFrames) {
    MessageCodec codec(kKey);
    const Bytes frame = codec.Encode({{"target", "check"}}, {{{"a", "1"}}});
    // Each entry flips bit 0x04 of one byte at the given offset; the last one is two bytes before
    // the end of the frame.
    const std::pair<std::string, std::size_t> damages[] = {
        {"marker", 0}, {"frame_header", 30}, {"compressed_header", 41}, {"compressed_rows", frame.size() - 2}};
    std::string arguments = "decode " + kKey;
    for (const auto& [what, at] : damages) {
        // A fresh copy for each damage, so each damaged frame differs from the intact one in
        // exactly one bit.
        Bytes damaged = frame;
        damaged[at] ^= 0x04;
        Write(m_dir / (what + ".frame"), std::string(damaged.begin(), damaged.end()));
        arguments += " " + P(what + ".frame") + " " + P(what + ".txt");
    }
    // The intact frame goes last. Exit status 1 together with intact.txt existing shows the tool
    // kept going after refusing the damaged frames.
    Write(m_dir / "intact.frame", std::string(frame.begin(), frame.end()));
    arguments += " " + P("intact.frame"s) + " " + P("intact.txt"s);
    EXPECT_EQ(Peer(arguments), 1);
    // No text may be written for any damaged frame.
    for (const auto& [what, at] : damages) EXPECT_FALSE(fs::exists(m_dir / (what + ".txt"))) << what;
    EXPECT_TRUE(fs::exists(m_dir / "intact.txt"));
}

}  // namespace
