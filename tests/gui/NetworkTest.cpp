// The client's side of the synchronisation protocol against a scripted server on
// 127.0.0.1, driven through the real main window and its event loop.
#include "NetworkFixture.h"

#include "app/MenuIds.h"
#include "network/DialogSettingsNetwork.h"

#include <wx/socket.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include <fstream>

namespace {

using namespace testenv;

TEST_F(NetworkTest, NoConnectionAttemptWithoutAddressOrPort) {
    // The supplied data names a port but no address.
    EXPECT_EQ(m_frame->m_socket, nullptr);
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"", L"7707"}, {L"127.0.0.1", L"0"}, {L"127.0.0.1", L""}, {L"127.0.0.1", L"abc"},
        // No port at all, rather than the low bits of the number (25, 1, 7707).
        {L"127.0.0.1", L"65561"}, {L"127.0.0.1", L"4294967297"}, {L"127.0.0.1", L"-1"},
        {L"127.0.0.1", L"4294974003"}};
    for (auto [address, port] : cases) {
        PointAtServer(address, port);
        m_frame->ConnectToServer();
        EXPECT_EQ(m_frame->m_socket, nullptr) << wxString(address) << ":" << wxString(port);
    }
    EXPECT_EQ(Status(), "");
}

TEST_F(NetworkTest, ConnectsReportsAnswersStoresAndReconnects) {
    ScriptedPeer peer;
    CEngine& engine = CEngine::Get();
    engine.Execute(L"REPLACE INTO sett(param, value) VALUES('server_password', 'па''роль');");
    engine.LoadSettings();
    PointAtServer("127.0.0.1", wxString::Format("%d", peer.Port()));
    m_frame->ConnectToServer();
    std::size_t seen = 0;

    // set_name first, then the table report.
    PeerMessage hello = NextMessage(peer, seen);
    EXPECT_EQ(hello.Target(), "set_name");
    EXPECT_EQ(hello.header["name"], "Тестовая станция");
    EXPECT_EQ(hello.header["password"], "па'роль");
    EXPECT_EQ(hello.header["auth_name"], "Тестовая станция");
    EXPECT_EQ(hello.header["auth_password"], "па'роль");
    EXPECT_EQ(Status(), L"Онлайн");
    EXPECT_EQ(engine.m_socket, m_frame->m_socket);

    PeerMessage keys = NextMessage(peer, seen);
    ASSERT_EQ(keys.Target(), "keys");
    EXPECT_EQ(keys.header.size(), 17u);  // target, 14 lists, auth_name, auth_password
    EXPECT_EQ(keys.header["keys_book"], "1;2");
    EXPECT_EQ(keys.header["keys_session"], "");
    EXPECT_EQ(keys.header.count("upds_session"), 1u);
    EXPECT_EQ(std::count(keys.header["upds_book"].begin(), keys.header["upds_book"].end(), ';'), 1);

    // get_entity of a book: the row with its document as hexadecimal text.
    peer.SendMessage({{"target", "get_entity"}, {"tname", "book"}, {"keys", "1;"}});
    PeerMessage answer = NextMessage(peer, seen);
    ASSERT_EQ(answer.Target(), "set_entity");
    EXPECT_EQ(answer.header["tname"], "book");
    ASSERT_EQ(answer.rows.size(), 1u);
    EXPECT_EQ(answer.rows[0]["key"], "1");
    EXPECT_EQ(answer.rows[0]["file"], "zq_book_1.html");
    EXPECT_EQ(answer.rows[0]["file_content"],
              CEngine::ReadFileAsHex(wxString((DbFiles() / "zq_book_1.html").string())));
    EXPECT_FALSE(answer.rows[0]["file_content"].empty());

    // Requests that must not be answered: no keys, keys of nothing, a foreign table.
    peer.SendMessage({{"target", "get_entity"}, {"tname", "book"}, {"keys", ""}});
    peer.SendMessage({{"target", "get_entity"}, {"tname", "book"}, {"keys", "999;"}});
    peer.SendMessage({{"target", "get_entity"}, {"tname", "sett"}, {"keys", "1;"}});
    peer.SendMessage({{"target", "get_keys"}});
    EXPECT_EQ(NextMessage(peer, seen).Target(), "keys");

    // set_entity: an update, an insert with its document, and a file name that would
    // leave db_files.
    const fs::path escape = ProgramFolder() / "escape.txt";
    peer.SendMessage({{"target", "set_entity"}, {"tname", "book"}},
                     {{{"key", "1"}, {"title", "Раздел О'Брайена"}, {"upd", "S-1"}},
                      {{"key", "50"}, {"title", "Новый"}, {"name", "Док"}, {"upd", "S-2"},
                       {"file", "zq_book_50.pdf"}, {"file_content", "255044462D"}},
                      {{"key", "51"}, {"title", "Чужой"}, {"file", "../escape.txt"},
                       {"file_content", "41"}}});
    EXPECT_EQ(NextMessage(peer, seen).Target(), "keys");  // reported again after storing
    EXPECT_EQ(Value("SELECT title FROM book WHERE key = '1';"), "Раздел О'Брайена");
    EXPECT_EQ(Value("SELECT upd FROM book WHERE key = '1';"), "S-1");
    EXPECT_EQ(Value("SELECT name FROM book WHERE key = '1';"), "О спасателях");  // kept
    EXPECT_EQ(Value("SELECT upd FROM book WHERE key = '50';"), "S-2");
    EXPECT_EQ(CEngine::ReadFileAsHex(wxString((DbFiles() / "zq_book_50.pdf").string())),
              "255044462D");
    EXPECT_EQ(Value("SELECT title FROM book WHERE key = '51';"), "Чужой");
    EXPECT_FALSE(fs::exists(escape));
    EXPECT_EQ(Value("SELECT value FROM sett WHERE param = 'trg';"), "on");

    // A push into a table that is not synchronised is ignored.
    peer.SendMessage({{"target", "set_entity"}, {"tname", "sett"}},
                     {{{"param", "server_address"}, {"value", "evil"}}});

    // Two frames in one write, then one frame split in three writes.
    auto both = peer.Frame({{"target", "get_entity"}, {"tname", "category"}, {"keys", "2"}});
    const auto keysRequest = peer.Frame({{"target", "get_keys"}});
    both.insert(both.end(), keysRequest.begin(), keysRequest.end());
    peer.SendBytes(both);
    PeerMessage categories = NextMessage(peer, seen);
    EXPECT_EQ(categories.Target(), "set_entity");
    ASSERT_EQ(categories.rows.size(), 1u);
    EXPECT_EQ(categories.rows[0]["name"], "Обучение");
    EXPECT_EQ(NextMessage(peer, seen).Target(), "keys");
    EXPECT_EQ(Value("SELECT value FROM sett WHERE param = 'server_address';"), "127.0.0.1");

    const auto split = peer.Frame({{"target", "get_entity"}, {"tname", "subject"}, {"keys", "1;2;"}});
    const std::size_t third = split.size() / 3;
    peer.SendBytes({split.begin(), split.begin() + third});
    PumpEvents(50);
    peer.SendBytes({split.begin() + third, split.begin() + 2 * third});
    PumpEvents(50);
    EXPECT_EQ(peer.m_received.size(), seen) << "answered before the frame was complete";
    peer.SendBytes({split.begin() + 2 * third, split.end()});
    EXPECT_EQ(NextMessage(peer, seen).rows.size(), 2u);

    // The server goes away, then comes back: the reconnection timer finds it.
    peer.DropClient();
    peer.StopListening();
    EXPECT_TRUE(WaitUntil(peer, [&] { return Status() == L"Оффлайн"; }));
    EXPECT_EQ(m_frame->m_socket, nullptr);
    EXPECT_EQ(engine.m_socket, nullptr);
    EXPECT_EQ(engine.SendHeader({{"target", "keys"}}), -1);

    peer.Listen();
    m_frame->m_reconnectTimer.Notify();
    EXPECT_EQ(NextMessage(peer, seen).Target(), "set_name");
    EXPECT_EQ(Status(), L"Онлайн");
    EXPECT_EQ(NextMessage(peer, seen).Target(), "keys");
}

// The n-th stamp of a table's report belongs to its n-th key, both in ascending key
// order, even where an index on another column covers the key (question(key_subj),
// book(file), session(date_begin)) and SQLite would read the rows in that index's order.
TEST_F(NetworkTest, KeysReportPairsEveryStampWithItsKey) {
    CEngine& engine = CEngine::Get();
    for (int i = 0; i < 12; ++i)  // files named against the order of their keys
        engine.Execute(wxString::Format(L"INSERT INTO book(title, name, file) VALUES('Раздел', "
                                        L"'Док %d', 'zq_book_%c.pdf');", i, 'z' - i));
    engine.Execute(L"INSERT INTO book(key, title, name, file) VALUES(9002, 'Раздел', 'Док', 'a.pdf');");
    engine.Execute("UPDATE question SET key_subj = 0 WHERE key = (SELECT max(key) FROM question);");
    engine.Execute(L"INSERT INTO session(date_begin, user_name) VALUES(10.0, 'Поздний ключ');");
    engine.Execute(L"INSERT INTO session(date_begin, user_name) VALUES(20.0, 'Раньше');");
    engine.Execute(L"INSERT INTO session(date_begin, user_name) VALUES(5.0, 'Ещё раньше');");
    // A row stored from the server without a stamp keeps its place in the stamp list.
    engine.Execute("REPLACE INTO sett(param, value) VALUES('trg', 'off');");
    engine.Execute(L"INSERT INTO session(date_begin, user_name) VALUES(1.0, 'Без метки');");
    engine.Execute("REPLACE INTO sett(param, value) VALUES('trg', 'on');");
    ASSERT_EQ(Value("SELECT count(*) FROM book;"), "15");

    ScriptedPeer peer;
    PointAtServer("127.0.0.1", wxString::Format("%d", peer.Port()));
    m_frame->ConnectToServer();
    std::size_t seen = 0;
    EXPECT_EQ(NextMessage(peer, seen).Target(), "set_name");
    PeerMessage keys = NextMessage(peer, seen);
    ASSERT_EQ(keys.Target(), "keys");
    for (const char* table : {"category", "subject", "exam", "question", "session", "operator", "book"}) {
        Rows rows;
        engine.Query(wxString::Format("SELECT key, upd FROM %s ORDER BY key;", table), rows);
        std::string expectedKeys, expectedUpds;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            expectedKeys += (i ? ";" : "") + rows[i]["key"];
            expectedUpds += (i ? ";" : "") + rows[i]["upd"];
        }
        EXPECT_EQ(keys.header["keys_" + std::string(table)], expectedKeys) << table;
        EXPECT_EQ(keys.header["upds_" + std::string(table)], expectedUpds) << table;
    }
    EXPECT_EQ(keys.header["keys_book"].substr(0, 4), "1;2;");
    EXPECT_EQ(keys.header["keys_book"].substr(keys.header["keys_book"].size() - 5), ";9002");
}

TEST_F(NetworkTest, SendTellsWhyNothingWasSent) {
    CEngine& engine = CEngine::Get();
    const Row header = {{"target", "keys"}};
    engine.m_socket = nullptr;
    EXPECT_EQ(engine.SendHeader(header), -1);

    wxSocketClient unopened;
    engine.m_socket = &unopened;
    EXPECT_EQ(engine.SendHeader(header), -2);

    ScriptedPeer peer;
    wxSocketClient connecting;
    wxIPV4address address;
    address.Hostname("127.0.0.1");
    address.Service(static_cast<unsigned short>(peer.Port()));
    connecting.Connect(address, false);
    engine.m_socket = &connecting;
    EXPECT_EQ(engine.SendHeader(header), connecting.IsConnected() ? 1 : -3);
    ASSERT_TRUE(connecting.WaitOnConnect(5));
    EXPECT_EQ(engine.SendHeader(header), 1);
    EXPECT_TRUE(WaitUntil(peer, [&] { return !peer.m_received.empty(); }));
    EXPECT_EQ(peer.m_received.at(0).header.at("target"), "keys");
    engine.m_socket = nullptr;
}

// A fixture of the network settings dialog, answered as an operator would.
TEST_F(NetworkTest, SettingsDialogIsGuardedAndStoresWhatWasTyped) {
    wxCommandEvent open(wxEVT_MENU, ID_MENU_NETWORK);
    wxTEST_DIALOG(m_frame->ProcessWindowEvent(open),
                  ExpectMessage(L"Режим администрирования не активирован"));
    CEngine& engine = CEngine::Get();
    engine.m_operator.isLoggedIn = true;
    engine.m_operator.permitList = {"edit_books"};
    wxTEST_DIALOG(m_frame->ProcessWindowEvent(open),
                  ExpectMessage(L"Данная операция не доступна - отказано в доступе"));

    // Cancel writes nothing.
    engine.m_operator.permitList = {"sett_network"};
    wxTEST_DIALOG(m_frame->ProcessWindowEvent(open),
                  AnswerDialog<DialogSettingsNetwork>([](DialogSettingsNetwork* dialog) {
                      dialog->m_textAddress->SetValue("10.0.0.1");
                      return wxID_CANCEL;
                  }));
    EXPECT_EQ(Value("SELECT count(*) FROM sett WHERE param = 'server_address';"), "0");

    ScriptedPeer peer;
    wxTEST_DIALOG(
        m_frame->ProcessWindowEvent(open),
        AnswerDialog<DialogSettingsNetwork>([&](DialogSettingsNetwork* dialog) {
            EXPECT_EQ(dialog->m_textAddress->GetValue(), "");
            EXPECT_EQ(dialog->m_textPort->GetValue(), "7707");
            EXPECT_FALSE(dialog->m_textPort->IsShown());
            EXPECT_EQ(dialog->m_textProgName->GetValue(), L"Тестовая станция");
            EXPECT_TRUE(dialog->m_textPassword->HasFlag(wxTE_PASSWORD));
            dialog->m_textAddress->SetValue("127.0.0.1");
            dialog->m_textPort->SetValue(wxString::Format("%d", peer.Port()));  // as if loaded
            dialog->m_textPassword->SetValue(L"с'екрет");
            dialog->m_textProgName->SetValue(L"Станция О'Нила");
            return ClickButton(dialog, wxID_OK);
        }));
    EXPECT_EQ(Value("SELECT value FROM sett WHERE param = 'server_password';"), "с'екрет");
    EXPECT_EQ(Value("SELECT value FROM sett WHERE param = 'prog_name';"), "Станция О'Нила");
    EXPECT_EQ(engine.m_programName, L"Станция О'Нила");
    // OK connects at once with the new settings.
    std::size_t seen = 0;
    PeerMessage hello = NextMessage(peer, seen);
    EXPECT_EQ(hello.Target(), "set_name");
    EXPECT_EQ(hello.header["name"], "Станция О'Нила");
}

}  // namespace
