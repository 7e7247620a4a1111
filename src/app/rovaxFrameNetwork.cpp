// The main window's connection to the synchronisation server: connecting and
// reconnecting, the status bar's "Онлайн"/"Оффлайн", and the server's messages.
#include "app/rovaxFrame.h"

#include "access/AdminGuard.h"
#include "app/MenuIds.h"
#include "engine/CEngine.h"
#include "engine/TextUtil.h"
#include "network/DialogSettingsNetwork.h"
#include "network/MessageCodec.h"
#include "network/SyncHandlers.h"

#include <wx/socket.h>
#include <wx/statusbr.h>

#include <cstdlib>
#include <vector>

namespace {
constexpr std::size_t kReadSize = 1048576;

wxString FirstValue(const wxString& statement) {
    Rows rows;
    CEngine::Get().Query(statement, rows);
    return rows.empty() ? wxString() : CEngine::FromUtf8(rows[0]["value"]);
}
}  // namespace

void rovaxFrame::ConnectToServer() {
    CEngine& engine = CEngine::Get();
    if (m_socket != nullptr) {
        if (m_socket->IsConnected())
            return;
        m_socket->Destroy();
        m_socket = nullptr;
        engine.m_socket = nullptr;
    }

    const wxString address = FirstValue("SELECT value FROM sett WHERE param = 'server_address';");
    const wxString port = FirstValue("SELECT value FROM sett WHERE param = 'server_port';");
    // Checked on the whole number: 65561 (or 4294967297) is no port, not port 25 (or 1).
    const int portNumber = text::DecimalInt(port.utf8_string());
    if (address.empty() || portNumber < 1 || portNumber > 65535)
        return;

    wxIPV4address server;
    server.Hostname(address);
    server.Service(static_cast<unsigned short>(portNumber));

    m_socket = new wxSocketClient(wxSOCKET_NONE);
    m_socket->SetEventHandler(*this, ID_SOCKET);
    m_socket->SetNotify(wxSOCKET_INPUT_FLAG | wxSOCKET_CONNECTION_FLAG | wxSOCKET_LOST_FLAG);
    m_socket->Notify(true);
    m_socket->Connect(server, false);
}

void rovaxFrame::OnReconnectTimer(wxTimerEvent&) {
    ConnectToServer();
}

void rovaxFrame::OnKeysTimer(wxTimerEvent&) {
    CEngine::Get().SendKeys();
}

void rovaxFrame::OnSocketEvent(wxSocketEvent& event) {
    CEngine& engine = CEngine::Get();
    switch (event.GetSocketEvent()) {
    case wxSOCKET_CONNECTION: {
        engine.m_socket = m_socket;
        Row header;
        header["target"] = "set_name";
        Rows rows;
        engine.Query("SELECT value FROM sett WHERE param = 'prog_name';", rows);
        if (!rows.empty())
            header["name"] = rows[0]["value"];
        engine.Query("SELECT value FROM sett WHERE param = 'server_password';", rows);
        if (!rows.empty())
            header["password"] = rows[0]["value"];
        engine.SendHeader(header);
        m_keysTimer.StartOnce(200);
        m_statusBar->SetStatusText(_(L"Онлайн"), 0);
        break;
    }
    case wxSOCKET_LOST:
        if (m_socket != nullptr) {
            m_socket->Destroy();
            m_socket = nullptr;
        }
        engine.m_socket = nullptr;
        m_statusBar->SetStatusText(_(L"Оффлайн"), 0);
        break;
    case wxSOCKET_INPUT: {
        if (m_socket == nullptr)
            break;
        std::vector<unsigned char> buffer(kReadSize);
        m_socket->Read(buffer.data(), static_cast<wxUint32>(buffer.size()));
        engine.m_codec->Append(buffer.data(), static_cast<long>(m_socket->LastReadCount()));
        for (int format; (format = engine.m_codec->Decode()) > 0;) {
            if (format != 1)
                continue;
            // Taken out of the codec: a message box shown while handling runs a nested
            // event loop, in which further input may be decoded.
            const Row header = std::move(engine.m_codec->m_inHeader);
            const Rows rows = std::move(engine.m_codec->m_inRows);
            HandleMessage(header, rows);
        }
        break;
    }
    default:
        break;
    }
}

void rovaxFrame::HandleMessage(const Row& header, const Rows& rows) {
    const auto target = header.find("target");
    if (target == header.end())
        return;
    if (target->second == "get_keys")
        m_keysTimer.StartOnce(200);
    if (target->second == "get_entity") {
        Row answerHeader;
        Rows answerRows;
        if (synchandlers::AnswerGetEntity(header, answerHeader, answerRows))
            CEngine::Get().Send(answerHeader, answerRows);
    }
    if (target->second == "set_entity") {
        if (synchandlers::StoreSetEntity(header, rows))
            m_keysTimer.StartOnce(100);
    }
}

void rovaxFrame::OnNetworkSettings(wxCommandEvent&) {
    if (!guard::HasPermit(this, "sett_network"))
        return;
    DialogSettingsNetwork dialog(this, wxID_ANY);
    if (dialog.ShowModal() != wxID_OK)
        return;
    if (m_socket != nullptr && m_socket->IsConnected())
        m_socket->Close();
    CEngine::Get().LoadSettings();
    ConnectToServer();
}
