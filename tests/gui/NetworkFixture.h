// The main window with its connection, for tests against a scripted server on 127.0.0.1.
#pragma once

#include "ScriptedPeer.h"
#include "TestEnvironment.h"

#include "app/DialogSplash.h"
#include "app/rovaxFrame.h"
#include "engine/CEngine.h"

#include <wx/statusbr.h>

// Test fixture that builds the main window for each test and lets a test point it at a scripted
// peer and read back what was sent. SetUp creates the window after the base fixture's own setup
// and dismisses the splash dialog the window shows. TearDown destroys the window before the base
// cleans up. Server settings are written to the sett table before ConnectToServer is called. A
// caller-held seen counter indexes the peer's received messages, so each message is taken once and
// in order.
class NetworkTest : public testenv::ProgramFolderTest {
protected:
    void SetUp() override {
        testenv::ProgramFolderTest::SetUp();
        wxTEST_DIALOG(m_frame = new rovaxFrame(nullptr, wxID_ANY),
                      wxExpectDismissableModal<DialogSplash>(wxID_CANCEL));
    }
    void TearDown() override {
        m_frame->Destroy();
        testenv::ProgramFolderTest::TearDown();
    }

    void PointAtServer(const wxString& address, const wxString& port) {
        CEngine& engine = CEngine::Get();
        engine.Execute("REPLACE INTO sett(param, value) VALUES('server_address', '" +
                       CEngine::SqlEscape(address) + "');");
        engine.Execute("REPLACE INTO sett(param, value) VALUES('server_port', '" +
                       CEngine::SqlEscape(port) + "');");
    }

    wxString Status() const { return m_frame->m_statusBar->GetStatusText(0); }

    std::string Value(const wxString& sql) {
        Rows rows;
        CEngine::Get().Query(sql, rows);
        return rows.empty() || rows[0].empty() ? "<none>" : rows[0].begin()->second;
    }

    // Waits for the next message the client sends and returns it.
    PeerMessage NextMessage(ScriptedPeer& peer, std::size_t& seen) {
        EXPECT_TRUE(WaitUntil(peer, [&] { return peer.m_received.size() > seen; }))
            << "the client sent nothing";
        // seen moves on only when a message was actually taken; after a timed-out wait an empty
        // PeerMessage comes back and the next call waits for the same slot.
        return peer.m_received.size() > seen ? peer.m_received[seen++] : PeerMessage{};
    }

    // Points the window at the peer, connects and takes "set_name" and "keys".
    void ConnectTo(ScriptedPeer& peer, std::size_t& seen) {
        PointAtServer("127.0.0.1", wxString::Format("%d", peer.Port()));
        m_frame->ConnectToServer();
        EXPECT_EQ(NextMessage(peer, seen).Target(), "set_name");
        EXPECT_EQ(NextMessage(peer, seen).Target(), "keys");
    }

    rovaxFrame* m_frame = nullptr;
};

