// The engine's side of the synchronisation protocol: sending messages and reporting
// the state of the synchronised tables.
#include "engine/CEngine.h"

#include "network/MessageCodec.h"
#include "network/SyncStatements.h"

#include <wx/socket.h>

int CEngine::Send(Row header, const Rows& rows) {
    if (m_socket == nullptr)
        return -1;
    if (!m_socket->IsOk())
        return -2;
    if (!m_socket->IsConnected())
        return -3;
    header["auth_password"] = m_serverPassword.utf8_string();
    header["auth_name"] = m_programName.utf8_string();
    const std::vector<unsigned char> frame = m_codec->Encode(header, rows);
    if (!frame.empty()) {
        // The whole frame goes out in one call; reads stay non-blocking.
        const wxSocketFlags flags = m_socket->GetFlags();
        m_socket->SetFlags(wxSOCKET_WAITALL | wxSOCKET_BLOCK);
        m_socket->Write(frame.data(), static_cast<wxUint32>(frame.size()));
        m_socket->SetFlags(flags);
    }
    return 1;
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
