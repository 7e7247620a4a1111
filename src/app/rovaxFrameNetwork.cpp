#include "app/rovaxFrame.h"

#include <wx/socket.h>

void rovaxFrame::ConnectToServer() {}
void rovaxFrame::OnReconnectTimer(wxTimerEvent&) { ConnectToServer(); }
void rovaxFrame::OnKeysTimer(wxTimerEvent&) {}
void rovaxFrame::OnSocketEvent(wxSocketEvent&) {}
void rovaxFrame::OnNetworkSettings(wxCommandEvent&) {}
