// The engine's side of the synchronisation protocol: sending messages and reporting
// the state of the synchronised tables.
#include "engine/CEngine.h"

#include "engine/MessageCodec.h"
#include "engine/OutgoingFrames.h"
#include "engine/SyncStatements.h"

#include <wx/socket.h>

#include <algorithm>

int CEngine::Send(Row header, Rows rows) {
    return Send(std::move(header), std::move(rows), {});
}

int CEngine::Send(Row header, Rows rows, std::function<void(Rows&)> complete) {
    if (m_socket == nullptr)
        return -1;
    if (!m_socket->IsOk())
        return -2;
    if (!m_socket->IsConnected())
        return -3;
    header["auth_password"] = m_serverPassword.utf8_string();
    header["auth_name"] = m_programName.utf8_string();
    m_outgoing->Queue(std::move(header), std::move(rows), std::move(complete));
    FlushOutgoing();
    return 1;
}

void CEngine::FlushOutgoing() {
    if (m_socket == nullptr || !m_socket->IsConnected())
        return;
    wxSocketClient* socket = m_socket;
    // Never waits: what the connection does not take now is written on its next
    // output event, so a slow or stalled server cannot hold the program.
    m_outgoing->Flush([socket](const unsigned char* data, std::size_t count) -> long {
        socket->Write(data, static_cast<wxUint32>(std::min<std::size_t>(count, 1u << 30)));
        if (socket->Error() && socket->LastError() != wxSOCKET_WOULDBLOCK)
            return -1;
        return static_cast<long>(socket->LastWriteCount());
    });
}

int CEngine::SendHeader(const Row& header) {
    return Send(header, Rows());
}

void CEngine::SendKeys() {
    Row header;
    header["target"] = "keys";
    Rows rows;
    for (const std::string& table : syncdata::Tables()) {
        Query(syncdata::KeysQuery(table), rows);
        if (!rows.empty())
            header["keys_" + table] = rows[0]["str"];
        Query(syncdata::UpdsQuery(table), rows);
        if (!rows.empty())
            header["upds_" + table] = rows[0]["str"];
    }
    SendHeader(header);
}
