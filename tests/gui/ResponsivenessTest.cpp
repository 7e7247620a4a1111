// The window keeps answering (a timer tick, a click) within 100 ms while the server
// floods it with frames, sends one huge frame or a burst of crafted frame headers, or
// stops reading what the station sends; and everything valid still arrives intact and
// in order.
#include "NetworkFixture.h"
#include "ResponsivenessProbe.h"

#include "engine/DataFileCheckpoint.h"
#include "engine/MessageCodec.h"

#include <zlib.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>

namespace {

using namespace testenv;

constexpr long kAnswerLimitMs = 100;

void PutU32(unsigned char* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<unsigned char>(value >> (8 * i));
}

// Bytes that no compression shrinks much, so that the frame is as large as the text.
std::string NoisyBytes(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t state = 12345;
    for (char& c : bytes) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    return bytes;
}

class ResponsivenessTest : public NetworkTest {
protected:
    // The bound holds for the time the program held its thread (see ResponsivenessProbe):
    // waits for a processor on a busy machine are shown beside it, not counted.
    void ExpectAnswering(const ResponsivenessProbe& probe) {
        std::cout << "longest tick gap " << probe.LongestTickGapMs() << " ms ("
                  << probe.LongestHeldTickGapMs() << " ms held), longest click wait "
                  << probe.LongestClickWaitMs() << " ms (" << probe.LongestHeldClickWaitMs()
                  << " ms held)"
                  << (probe.SeesProcessorWaits() ? "" : "; processor waits not measurable")
                  << "\n";
        EXPECT_GT(probe.Ticks(), 5);
        EXPECT_GT(probe.Clicks(), 5);
        EXPECT_LT(probe.LongestHeldTickGapMs(), kAnswerLimitMs);
        EXPECT_LT(probe.LongestHeldClickWaitMs(), kAnswerLimitMs);
    }

    // Runs the event loop without reading what the station sends (decoding a large
    // answer is the test's own work, on this thread) until the station has asked for its
    // keys report to be sent: it does so after a stored "set_entity" and on "get_keys",
    // and handles messages in order, so that everything before is handled by then.
    bool PumpUntilKeysAreDue(int milliseconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (!m_frame->m_keysTimer.IsRunning()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            PumpEvents(5);
        }
        return true;
    }

    // Sends the stream from the peer's thread while the probe ticks and clicks, until the
    // station has handled all of it, and checks that the window answered throughout.
    void SendWhileProbingUntilKeysAreDue(ScriptedPeer& peer, std::vector<unsigned char> stream) {
        ResponsivenessProbe probe(m_frame);
        probe.Start();
        peer.SendInBackground(std::move(stream));
        EXPECT_TRUE(PumpUntilKeysAreDue(60000));
        probe.Stop();
        ExpectAnswering(probe);
        peer.FinishSending();
    }
};

// 2,000 one-row "set_entity" frames in one stream: stored in order (the last frame for
// a key wins), the window answering throughout.
TEST_F(ResponsivenessTest, FloodOfSmallFrames) {
    ScriptedPeer peer;
    std::size_t seen = 0;
    ConnectTo(peer, seen);
    std::vector<unsigned char> flood;
    for (int i = 0; i < 2000; ++i) {
        const auto frame = peer.Frame({{"target", "set_entity"}, {"tname", "category"}},
                                      {{{"key", std::to_string(1000 + i % 400)},
                                        {"name", "Категория " + std::to_string(i)},
                                        {"upd", "S-" + std::to_string(i)}}});
        flood.insert(flood.end(), frame.begin(), frame.end());
    }
    const auto request = peer.Frame({{"target", "get_entity"}, {"tname", "category"}, {"keys", "1399"}});
    flood.insert(flood.end(), request.begin(), request.end());

    ResponsivenessProbe probe(m_frame);
    probe.Start();
    peer.SendInBackground(std::move(flood));
    // The request sent last is answered after every frame before it is stored.
    EXPECT_TRUE(WaitUntil(peer, [&] {
        for (std::size_t i = seen; i < peer.m_received.size(); ++i)
            if (peer.m_received[i].Target() == "set_entity")
                return true;
        return false;
    }, 60000));
    probe.Stop();
    ExpectAnswering(probe);
    peer.FinishSending();

    EXPECT_EQ(Value("SELECT count(*) FROM category WHERE key BETWEEN 1000 AND 1399;"), "400");
    EXPECT_EQ(Value("SELECT name FROM category WHERE key = 1000;"), "Категория 1600");
    EXPECT_EQ(Value("SELECT upd FROM category WHERE key = 1399;"), "S-1999");
    for (std::size_t i = seen; i < peer.m_received.size(); ++i) {
        if (peer.m_received[i].Target() != "set_entity")
            continue;
        ASSERT_EQ(peer.m_received[i].rows.size(), 1u);
        EXPECT_EQ(peer.m_received[i].rows[0]["name"], "Категория 1999");
    }
    EXPECT_EQ(Value("SELECT value FROM sett WHERE param = 'trg';"), "on");
}

// One frame of 100,000 rows: decoded off the window's thread and stored in slices.
TEST_F(ResponsivenessTest, OneHugeFrame) {
    ScriptedPeer peer;
    std::size_t seen = 0;
    ConnectTo(peer, seen);
    constexpr int kRows = 100000;
    Rows rows;
    rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i)
        rows.push_back({{"key", std::to_string(10000 + i)},
                        {"name", "Категория номер " + std::to_string(i)},
                        {"upd", "S-" + std::to_string(i)}});
    auto frame = peer.Frame({{"target", "set_entity"}, {"tname", "category"}}, rows);
    rows.clear();
    const auto keysRequest = peer.Frame({{"target", "get_keys"}});
    frame.insert(frame.end(), keysRequest.begin(), keysRequest.end());

    ResponsivenessProbe probe(m_frame);
    probe.Start();
    peer.SendInBackground(std::move(frame));
    EXPECT_TRUE(WaitUntil(peer, [&] { return peer.m_received.size() > seen; }, 90000));
    probe.Stop();
    ExpectAnswering(probe);

    EXPECT_EQ(Value("SELECT count(*) FROM category WHERE key >= 10000;"), std::to_string(kRows));
    EXPECT_EQ(Value("SELECT name FROM category WHERE key = 109999;"), "Категория номер 99999");
    EXPECT_EQ(Value("SELECT upd FROM category WHERE key = 10000;"), "S-0");
    EXPECT_EQ(Value("SELECT value FROM sett WHERE param = 'trg';"), "on");
    ASSERT_GT(peer.m_received.size(), seen);
    EXPECT_EQ(peer.m_received[seen].Target(), "keys");
}

// 4 MB of frame headers that pass their own checksum and declare blocks that fail
// theirs: every one of them is checked, then the valid frame after them is handled.
TEST_F(ResponsivenessTest, BurstOfCraftedFrameHeaders) {
    ScriptedPeer peer;
    std::size_t seen = 0;
    ConnectTo(peer, seen);
    const std::vector<unsigned char> model = peer.Frame({{"target", "get_keys"}});
    constexpr std::size_t kBurst = 4u << 20;
    constexpr std::size_t kStep = 48;
    std::vector<unsigned char> burst(kBurst, 0x5A);
    for (std::size_t at = 0; at + 40 <= kBurst; at += kStep) {
        unsigned char* header = burst.data() + at;
        std::memcpy(header, model.data(), 40);
        // Blocks reaching to the end of the burst, with checksums they do not have.
        const std::uint32_t declared = static_cast<std::uint32_t>(kBurst - at - 40);
        PutU32(header + 8, declared / 2);
        PutU32(header + 16, declared - declared / 2);
        PutU32(header + 12, 0x12345678);
        PutU32(header + 4, static_cast<std::uint32_t>(crc32(0, header + 8, 32)));
    }
    burst.insert(burst.end(), model.begin(), model.end());

    ResponsivenessProbe probe(m_frame);
    probe.Start();
    peer.SendInBackground(std::move(burst));
    EXPECT_TRUE(WaitUntil(peer, [&] { return peer.m_received.size() > seen; }, 60000));
    probe.Stop();
    ExpectAnswering(probe);
    ASSERT_GT(peer.m_received.size(), seen);
    EXPECT_EQ(peer.m_received[seen].Target(), "keys");
}

// A server that stops reading: the station's large answer waits in its queue without
// holding the window, and once the server reads again it gets the answer whole,
// followed by the messages sent after it, in order.
TEST_F(ResponsivenessTest, ServerThatStopsReading) {
    // A library document of 12 MB (24 MB of hexadecimal text on the wire).
    const std::string document = NoisyBytes(12u << 20);
    {
        std::ofstream out(DbFiles() / "zq_book_1.html", std::ios::binary | std::ios::trunc);
        out.write(document.data(), static_cast<std::streamsize>(document.size()));
    }
    ScriptedPeer peer;
    std::size_t seen = 0;
    ConnectTo(peer, seen);

    ResponsivenessProbe probe(m_frame);
    probe.Start();
    // The requests go out, then the server reads nothing for a while.
    peer.SendMessage({{"target", "get_entity"}, {"tname", "book"}, {"keys", "1"}});
    peer.SendMessage({{"target", "get_entity"}, {"tname", "category"}, {"keys", "1"}});
    peer.SendMessage({{"target", "get_keys"}});
    PumpEvents(3000);
    probe.Stop();
    ExpectAnswering(probe);

    ASSERT_TRUE(WaitUntil(peer, [&] { return peer.m_received.size() >= seen + 3; }, 60000));
    const PeerMessage& book = peer.m_received[seen];
    ASSERT_EQ(book.Target(), "set_entity");
    ASSERT_EQ(book.rows.size(), 1u);
    EXPECT_EQ(book.rows[0].at("file_content"),
              CEngine::HexEncode(reinterpret_cast<const unsigned char*>(document.data()), document.size()));
    EXPECT_EQ(peer.m_received[seen + 1].Target(), "set_entity");
    EXPECT_EQ(peer.m_received[seen + 1].header.at("tname"), "category");
    EXPECT_EQ(peer.m_received[seen + 2].Target(), "keys");
}

// A library document of 15 MB (30 MB of hexadecimal text) is decoded and written off
// the window's thread, beside its file and renamed into place; the request after it
// waits until the document is on disk, and is answered with it.
TEST_F(ResponsivenessTest, LargeReceivedDocument) {
    const std::string document = NoisyBytes(15u << 20);
    const std::string hex =
        CEngine::HexEncode(reinterpret_cast<const unsigned char*>(document.data()), document.size());
    {
        std::ofstream old(DbFiles() / "zq_book_700.pdf", std::ios::binary);
        old << "previous";
    }
    ScriptedPeer peer;
    std::size_t seen = 0;
    ConnectTo(peer, seen);
    auto stream = peer.Frame({{"target", "set_entity"}, {"tname", "book"}},
                             {{{"key", "700"}, {"name", "Большой документ"}, {"file", "zq_book_700.pdf"},
                               {"upd", "S-700"}, {"file_content", hex}}});
    const auto request = peer.Frame({{"target", "get_entity"}, {"tname", "book"}, {"keys", "700"}});
    stream.insert(stream.end(), request.begin(), request.end());

    SendWhileProbingUntilKeysAreDue(peer, std::move(stream));
    const auto answered = [&] {
        for (std::size_t i = seen; i < peer.m_received.size(); ++i)
            if (peer.m_received[i].Target() == "set_entity")
                return true;
        return false;
    };
    EXPECT_TRUE(WaitUntil(peer, answered, 60000));

    std::ifstream in(DbFiles() / "zq_book_700.pdf", std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(written == document) << "written " << written.size() << " bytes";
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(DbFiles()))
        files += entry.path().filename().string().rfind("zq_book_700.pdf", 0) == 0;
    EXPECT_EQ(files, 1u) << "a temporary file was left beside the document";
    for (std::size_t i = seen; i < peer.m_received.size(); ++i) {
        if (peer.m_received[i].Target() != "set_entity")
            continue;
        ASSERT_EQ(peer.m_received[i].rows.size(), 1u);
        EXPECT_TRUE(peer.m_received[i].rows[0]["file_content"] == hex)
            << "the request was answered before the document was written";
    }
    EXPECT_EQ(Value("SELECT upd FROM book WHERE key = 700;"), "S-700");
}

// A request for 100,000 rows is gathered a few keys at a time (the window answering
// throughout), and the request sent after it is answered after it.
TEST_F(ResponsivenessTest, RequestForALargeTable) {
    constexpr int kRows = 100000;
    CEngine& engine = CEngine::Get();
    engine.Execute("BEGIN;");
    engine.Execute(wxString::Format(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %d) "
        "INSERT INTO category(key, name, upd) SELECT 20000 + i, 'Категория номер ' || i, 'S-' || i FROM n;",
        kRows - 1));
    engine.Execute("END;");
    // The data file is saved first: what is measured is the request alone.
    ASSERT_TRUE(engine.Checkpoint().WaitUntilCurrent(std::chrono::seconds(30)));
    std::string keys;
    for (int i = 0; i < kRows; ++i)
        keys += std::to_string(20000 + i) + ";";
    keys += "20000;";  // listed twice, answered once
    ScriptedPeer peer;
    std::size_t seen = 0;
    ConnectTo(peer, seen);
    auto stream = peer.Frame({{"target", "get_entity"}, {"tname", "category"}, {"keys", keys}});
    const auto after = peer.Frame({{"target", "get_keys"}});
    stream.insert(stream.end(), after.begin(), after.end());

    SendWhileProbingUntilKeysAreDue(peer, std::move(stream));
    EXPECT_TRUE(WaitUntil(peer, [&] { return peer.m_received.size() >= seen + 2; }, 60000));

    ASSERT_GE(peer.m_received.size(), seen + 2);
    const PeerMessage& answer = peer.m_received[seen];
    ASSERT_EQ(answer.Target(), "set_entity");
    ASSERT_EQ(answer.rows.size(), static_cast<std::size_t>(kRows));
    std::set<std::string> answeredKeys;
    for (const Row& row : answer.rows)
        answeredKeys.insert(row.at("key"));
    EXPECT_EQ(answeredKeys.size(), static_cast<std::size_t>(kRows));
    EXPECT_EQ(answer.rows.back().at("name"), "Категория номер " + std::to_string(kRows - 1));
    EXPECT_EQ(peer.m_received[seen + 1].Target(), "keys");
}

// A message box shown while a "set_entity" is stored runs a loop of its own; the next
// message must wait until the first is done, or its rows would be stored with the
// station's own stamps and the first message committed half-way.
TEST_F(ResponsivenessTest, NextMessageWaitsWhileAMessageBoxIsOpen) {
    ScriptedPeer peer;
    std::size_t seen = 0;
    ConnectTo(peer, seen);
    std::string secondDuringBox = "<not asked>";
    int boxes = 0;
    CEngine::SetMessageHandlerForTests([&](const wxString&, const wxString&, long) {
        if (boxes++ == 0) {
            peer.SendMessage({{"target", "set_entity"}, {"tname", "category"}},
                             {{{"key", "702"}, {"name", "Вторая"}, {"upd", "S-702"}}});
            PumpEvents(300);  // as the box's own loop would run
            secondDuringBox = Value("SELECT count(*) FROM category WHERE key = 702;");
        }
        return static_cast<int>(wxID_OK);
    });
    peer.SendMessage({{"target", "set_entity"}, {"tname", "category"}},
                     {{{"key", "bad"}, {"name", "Плохая"}},
                      {{"key", "701"}, {"name", "Первая"}, {"upd", "S-701"}}});
    EXPECT_TRUE(WaitUntil(peer, [&] { return Value("SELECT count(*) FROM category WHERE key = 702;") == "1"; }));
    CEngine::SetMessageHandlerForTests({});
    EXPECT_EQ(secondDuringBox, "0");
    EXPECT_EQ(Value("SELECT upd FROM category WHERE key = 701;"), "S-701");
    EXPECT_EQ(Value("SELECT upd FROM category WHERE key = 702;"), "S-702");
    EXPECT_EQ(Value("SELECT value FROM sett WHERE param = 'trg';"), "on");
}

}  // namespace
