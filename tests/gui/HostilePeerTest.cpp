// The station against servers that are wrong, slow or hostile: names that do not
// resolve, stale sockets and frames, rows that fail or name what is no column.
#include "NetworkFixture.h"

#include "app/MenuIds.h"

#include <wx/socket.h>
#include <zlib.h>

#include <cstring>

namespace {

using namespace testenv;

void PutU32(unsigned char* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<unsigned char>(value >> (8 * i));
}

// Counts the engine's message boxes (answered with OK) and keeps their texts.
class CountedMessages {
public:
    CountedMessages() {
        CEngine::SetMessageHandlerForTests([this](const wxString& message, const wxString&, long) {
            m_texts.push_back(message);
            return static_cast<int>(wxID_OK);
        });
    }
    ~CountedMessages() { CEngine::SetMessageHandlerForTests({}); }
    std::vector<wxString> m_texts;
};

// A name under ".invalid" never resolves. The attempt must end offline and never reach
// whatever listens on that port of this machine (which would get the password).
TEST_F(NetworkTest, NameThatDoesNotResolveEndsOfflineAndConnectsNowhere) {
    ScriptedPeer listener;
    CEngine::Get().Execute("REPLACE INTO sett(param, value) VALUES('server_password', 'secret');");
    PointAtServer("tarvil-station.invalid", wxString::Format("%d", listener.Port()));
    m_frame->ConnectToServer();
    EXPECT_TRUE(WaitUntil(listener, [&] { return Status() == L"Оффлайн"; }));
    EXPECT_EQ(m_frame->m_socket, nullptr);
    EXPECT_EQ(CEngine::Get().m_socket, nullptr);
    WaitUntil(listener, [&] { return listener.HasClient(); }, 500);
    EXPECT_FALSE(listener.HasClient());
    EXPECT_TRUE(listener.m_received.empty());

    // A name that does resolve connects.
    PointAtServer("localhost", wxString::Format("%d", listener.Port()));
    m_frame->ConnectToServer();
    std::size_t seen = 0;
    EXPECT_EQ(NextMessage(listener, seen).Target(), "set_name");
    EXPECT_EQ(Status(), L"Онлайн");
}

// A loss event of an earlier socket, still queued when a new attempt has begun, must
// not close the new connection.
TEST_F(NetworkTest, EventsOfAReplacedSocketAreIgnored) {
    ScriptedPeer closed;
    const int closedPort = closed.Port();
    closed.StopListening();
    PointAtServer("127.0.0.1", wxString::Format("%d", closedPort));
    m_frame->ConnectToServer();
    ASSERT_NE(m_frame->m_socket, nullptr);
    void* const earlier = m_frame->m_socket->GetClientData();
    wxSocketBase* const earlierSocket = m_frame->m_socket;
    EXPECT_TRUE(WaitUntil(closed, [&] { return Status() == L"Оффлайн"; }));

    ScriptedPeer peer;
    std::size_t seen = 0;
    ConnectTo(peer, seen);
    ASSERT_NE(m_frame->m_socket, nullptr);
    for (wxSocketNotify kind : {wxSOCKET_LOST, wxSOCKET_CONNECTION, wxSOCKET_INPUT}) {
        wxSocketEvent stale(ID_SOCKET);
        stale.m_event = kind;
        stale.m_clientData = earlier;
        stale.SetEventObject(earlierSocket);
        m_frame->ProcessWindowEvent(stale);
    }
    EXPECT_EQ(Status(), L"Онлайн");
    ASSERT_NE(m_frame->m_socket, nullptr);
    EXPECT_TRUE(m_frame->m_socket->IsConnected());
    EXPECT_EQ(CEngine::Get().m_socket, m_frame->m_socket);
    peer.SendMessage({{"target", "get_keys"}});
    EXPECT_EQ(NextMessage(peer, seen).Target(), "keys");
}

// A frame header that declares a frame of nearly 100 MiB makes the receiver wait for
// its bytes; when the connection is lost they never come, and the next connection must
// start with nothing left of the old stream.
TEST_F(NetworkTest, ALostConnectionLeavesNoStaleFrameBehind) {
    ScriptedPeer peer;
    std::size_t seen = 0;
    ConnectTo(peer, seen);

    std::vector<unsigned char> stale = peer.Frame({{"target", "get_keys"}});
    PutU32(stale.data() + 16, 100u * 1024 * 1024 - 1000);  // rows block "still to come"
    PutU32(stale.data() + 4, static_cast<std::uint32_t>(crc32(0, stale.data() + 8, 32)));
    stale.resize(200);
    peer.SendBytes(stale);
    PumpEvents(100);
    peer.DropClient();
    EXPECT_TRUE(WaitUntil(peer, [&] { return Status() == L"Оффлайн"; }));

    m_frame->ConnectToServer();
    EXPECT_EQ(NextMessage(peer, seen).Target(), "set_name");
    EXPECT_EQ(NextMessage(peer, seen).Target(), "keys");
    peer.SendMessage({{"target", "get_keys"}});
    EXPECT_EQ(NextMessage(peer, seen).Target(), "keys") << "the new stream waits for the old frame";
}

// Each row naming a column that fails used to open two boxes: a peer could ask for
// thousands of clicks with one frame. The failures of one message are reported once,
// and the good rows around them are stored.
TEST_F(NetworkTest, FailingRowsOfOneMessageAreReportedOnce) {
    ScriptedPeer peer;
    std::size_t seen = 0;
    ConnectTo(peer, seen);
    CountedMessages boxes;

    Rows rows;
    rows.push_back({{"key", "501"}, {"name", "Первая"}, {"upd", "S-1"}});
    for (int i = 0; i < 300; ++i)  // a key that is no number: the insert fails
        rows.push_back({{"key", "x" + std::to_string(i)}, {"name", "Плохая"}});
    rows.push_back({{"key", "502"}, {"name", "Последняя"}, {"upd", "S-2"}});
    peer.SendMessage({{"target", "set_entity"}, {"tname", "category"}}, rows);
    EXPECT_EQ(NextMessage(peer, seen).Target(), "keys");

    ASSERT_EQ(boxes.m_texts.size(), 1u);
    EXPECT_TRUE(boxes.m_texts[0].Contains("Error sqlite3_exec")) << boxes.m_texts[0];
    EXPECT_TRUE(boxes.m_texts[0].Contains(L"300 из 302")) << boxes.m_texts[0];
    EXPECT_TRUE(boxes.m_texts[0].Contains(L"'x0'")) << boxes.m_texts[0];
    EXPECT_EQ(Value("SELECT name FROM category WHERE key = 501;"), "Первая");
    EXPECT_EQ(Value("SELECT name FROM category WHERE key = 502;"), "Последняя");
    EXPECT_EQ(Value("SELECT value FROM sett WHERE param = 'trg';"), "on");
}

// "rowid", "oid" and "_rowid_" are made of letters but are no columns: used as field
// names they would renumber rows (category 1 became 30032).
TEST_F(NetworkTest, OnlyColumnsOfTheTableAreStored) {
    ScriptedPeer peer;
    std::size_t seen = 0;
    ConnectTo(peer, seen);
    CountedMessages boxes;
    const std::string before = Value("SELECT name FROM category WHERE key = 1;");
    ASSERT_NE(before, "<none>");

    peer.SendMessage({{"target", "set_entity"}, {"tname", "category"}},
                     {{{"key", "1"}, {"rowid", "30032"}, {"upd", "S-1"}},
                      {{"key", "2"}, {"oid", "30033"}, {"_rowid_", "30034"}},
                      {{"key", "600"}, {"name", "Новая"}, {"rowid", "30035"}, {"nosuch", "x"}}});
    EXPECT_EQ(NextMessage(peer, seen).Target(), "keys");
    EXPECT_TRUE(boxes.m_texts.empty());
    EXPECT_EQ(Value("SELECT count(*) FROM category WHERE key >= 30000;"), "0");
    EXPECT_EQ(Value("SELECT name FROM category WHERE key = 1;"), before);
    EXPECT_EQ(Value("SELECT upd FROM category WHERE key = 1;"), "S-1");
    EXPECT_NE(Value("SELECT name FROM category WHERE key = 2;"), "<none>");
    EXPECT_EQ(Value("SELECT name FROM category WHERE key = 600;"), "Новая");
}

}  // namespace
