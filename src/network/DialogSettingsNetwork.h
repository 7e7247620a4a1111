// "Сетевые настройки": where the synchronisation server is and how this installation
// presents itself to it.
#pragma once

#include <wx/dialog.h>

class wxStaticText;
class wxTextCtrl;

class DialogSettingsNetwork : public wxDialog {
public:
    DialogSettingsNetwork(wxWindow* parent, wxWindowID id);

    wxTextCtrl* m_textAddress = nullptr;
    wxTextCtrl* m_textPort = nullptr;
    wxTextCtrl* m_textPassword = nullptr;
    wxTextCtrl* m_textProgName = nullptr;

private:
    void OnInit(wxInitDialogEvent& event);
    void OnButtonOkClick(wxCommandEvent& event);
};
