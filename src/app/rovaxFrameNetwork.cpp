// The main window's connection to the synchronisation server: connecting and
// reconnecting, the status bar's "Онлайн"/"Оффлайн", and the server's messages.
#include "app/rovaxFrame.h"

#include "access/AdminGuard.h"
#include "app/MenuIds.h"
#include "engine/CEngine.h"
#include "engine/TextUtil.h"
#include "network/DialogSettingsNetwork.h"
#include "network/HostLookup.h"
#include "engine/OutgoingFrames.h"
#include "network/ReceivedMessages.h"

#include <wx/socket.h>
#include <wx/statusbr.h>

#include <cstdlib>
#include <mutex>
#include <vector>

namespace {
constexpr std::size_t kReadSize = 1048576;

wxString FirstValue(const wxString& statement) {
    Rows rows;
    CEngine::Get().Query(statement, rows);
    return rows.empty() ? wxString() : CEngine::FromUtf8(rows[0]["value"]);
}
}  // namespace

struct rovaxFrame::LookupMailbox {
    std::mutex mutex;
    wxEvtHandler* target = nullptr;
};

void rovaxFrame::ConnectToServer() {
    if (m_socket != nullptr) {
        if (m_socket->IsConnected())
            return;
        DestroySocket();
    }
    // A lookup still under way belongs to an earlier attempt from now on.
    ++m_connectionNumber;

    const wxString address = FirstValue("SELECT value FROM sett WHERE param = 'server_address';");
    const wxString port = FirstValue("SELECT value FROM sett WHERE param = 'server_port';");
    // Checked on the whole number: 65561 (or 4294967297) is no port, not port 25 (or 1).
    const int portNumber = text::DecimalInt(port.utf8_string());
    if (address.empty() || portNumber < 1 || portNumber > 65535)
        return;

    const std::string numeric = hostlookup::NumericIpv4(address.utf8_string());
    if (!numeric.empty()) {
        ConnectToAddress(wxString::FromUTF8(numeric), portNumber);
        return;
    }
    // A name is resolved on a thread of its own (name servers can keep it waiting for
    // seconds); the answer comes back as an event of this attempt.
    if (!m_lookupMailbox) {
        m_lookupMailbox = std::make_shared<LookupMailbox>();
        m_lookupMailbox->target = this;
        Bind(wxEVT_THREAD, &rovaxFrame::OnHostLookup, this, ID_HOST_LOOKUP);
    }
    const std::shared_ptr<LookupMailbox> mailbox = m_lookupMailbox;
    const std::uintptr_t attempt = m_connectionNumber;
    hostlookup::ResolveIpv4Async(address.utf8_string(), [mailbox, attempt, portNumber](const std::string& found) {
        std::lock_guard<std::mutex> lock(mailbox->mutex);
        if (mailbox->target == nullptr)
            return;
        auto* event = new wxThreadEvent(wxEVT_THREAD, ID_HOST_LOOKUP);
        event->SetExtraLong(static_cast<long>(attempt));
        event->SetInt(portNumber);
        event->SetString(wxString::FromUTF8(found));
        wxQueueEvent(mailbox->target, event);
    });
}

void rovaxFrame::OnHostLookup(wxThreadEvent& event) {
    if (static_cast<std::uintptr_t>(event.GetExtraLong()) != m_connectionNumber || m_socket != nullptr)
        return;
    // A name that does not resolve ends the attempt as a failed connection does: never
    // with a connection to some default address (this machine).
    if (event.GetString().empty()) {
        ConnectionLost();
        return;
    }
    ConnectToAddress(event.GetString(), event.GetInt());
}

void rovaxFrame::ConnectToAddress(const wxString& address, int port) {
    wxIPV4address server;
    if (!server.Hostname(address) || !server.Service(static_cast<unsigned short>(port))) {
        ConnectionLost();
        return;
    }
    // Reads and writes never wait: a write takes what the connection accepts now and
    // the rest follows on output events.
    m_socket = new wxSocketClient(wxSOCKET_NOWAIT);
    m_socket->SetClientData(reinterpret_cast<void*>(m_connectionNumber));
    m_socket->SetEventHandler(*this, ID_SOCKET);
    m_socket->SetNotify(wxSOCKET_INPUT_FLAG | wxSOCKET_OUTPUT_FLAG | wxSOCKET_CONNECTION_FLAG |
                        wxSOCKET_LOST_FLAG);
    m_socket->Notify(true);
    m_socket->Connect(server, false);
}

void rovaxFrame::DestroySocket() {
    CEngine& engine = CEngine::Get();
    if (m_socket != nullptr) {
        if (engine.m_socket == m_socket)
            engine.m_socket = nullptr;
        m_socket->Notify(false);
        m_socket->Destroy();
        m_socket = nullptr;
    }
    StartNewStream();
}

void rovaxFrame::StartNewStream() {
    // What is left of the old stream can never complete a frame of a new one, and a
    // frame half written belongs to the old one.
    m_inputHeld = false;
    if (m_received)
        m_received->Reset();
    if (CEngine::Get().m_socket == nullptr)
        CEngine::Get().m_outgoing->Clear();
}

void rovaxFrame::SetUpNetwork() {
    ReceivedMessages::Actions actions;
    actions.keysRequested = [this] { m_keysTimer.StartOnce(200); };
    actions.stored = [this] { m_keysTimer.StartOnce(100); };
    actions.inputWanted = [this] {
        if (m_inputHeld) {
            m_inputHeld = false;
            ReadSocket();
        }
    };
    m_received = std::make_unique<ReceivedMessages>(std::move(actions));
    Bind(wxEVT_THREAD, &rovaxFrame::OnOutgoingEncoded, this, ID_OUTGOING_ENCODED);
    CEngine::Get().m_outgoing->SetWake(
        [this] { wxQueueEvent(this, new wxThreadEvent(wxEVT_THREAD, ID_OUTGOING_ENCODED)); });
}

void rovaxFrame::OnOutgoingEncoded(wxThreadEvent&) {
    CEngine::Get().FlushOutgoing();
}

void rovaxFrame::ReadSocket() {
    if (m_socket == nullptr || !m_socket->IsConnected())
        return;
    // While much is waiting, the socket is not read: the server's data stays in the
    // connection until the program is ready for it.
    if (!m_received->WantsInput()) {
        m_inputHeld = true;
        return;
    }
    std::vector<unsigned char> buffer(kReadSize);
    m_socket->Read(buffer.data(), static_cast<wxUint32>(buffer.size()));
    m_received->Append(buffer.data(), m_socket->LastReadCount());
}

void rovaxFrame::CloseNetwork() {
    if (m_lookupMailbox) {
        std::lock_guard<std::mutex> lock(m_lookupMailbox->mutex);
        m_lookupMailbox->target = nullptr;
    }
    // The engine's queue answers the window that set it up (the last one made).
    if (CEngine::Get().m_parent == this)
        CEngine::Get().m_outgoing->SetWake({});
    DestroySocket();
    // Messages not yet handled are dropped with their statements before the database
    // is closed.
    m_received.reset();
}

void rovaxFrame::ConnectionLost() {
    DestroySocket();
    m_statusBar->SetStatusText(_(L"Оффлайн"), 0);
}

void rovaxFrame::OnReconnectTimer(wxTimerEvent&) {
    ConnectToServer();
}

void rovaxFrame::OnKeysTimer(wxTimerEvent&) {
    CEngine::Get().SendKeys();
}

void rovaxFrame::OnSocketEvent(wxSocketEvent& event) {
    // Events of a socket already replaced (still queued when a new attempt began) must
    // not touch the new one.
    if (m_socket == nullptr || reinterpret_cast<std::uintptr_t>(event.GetClientData()) != m_connectionNumber)
        return;
    CEngine& engine = CEngine::Get();
    switch (event.GetSocketEvent()) {
    case wxSOCKET_CONNECTION: {
        StartNewStream();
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
        ConnectionLost();
        break;
    case wxSOCKET_INPUT:
        ReadSocket();
        break;
    case wxSOCKET_OUTPUT:
        engine.FlushOutgoing();
        break;
    default:
        break;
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
