#include "network/DialogSettingsNetwork.h"

#include "engine/DialogButtons.h"
#include "engine/CEngine.h"
#include "engine/DesignSize.h"

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {
// Adds a row of a label and its field; returns the field.
wxTextCtrl* AddRow(wxWindow* parent, wxSizer* column, const wxString& label,
                   const char* labelName, const char* fieldName, long style,
                   wxStaticText** labelOut = nullptr) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* text = new wxStaticText(parent, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0,
                                  labelName);
    auto* field = new wxTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                 designsize::Scaled(parent, wxSize(200, -1)), style,
                                 wxDefaultValidator, fieldName);
    row->Add(text, 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    row->Add(field, 2, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    column->Add(row, 0, wxEXPAND, 0);
    if (labelOut != nullptr)
        *labelOut = text;
    return field;
}

}  // namespace

DialogSettingsNetwork::DialogSettingsNetwork(wxWindow* parent, wxWindowID id)
    : wxDialog(parent, id, _(L"Сетевые настройки"), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER, "wxID_ANY") {
    auto* column = new wxBoxSizer(wxVERTICAL);
    m_textAddress = AddRow(this, column, _(L"Адрес сервера"), "ID_STATICTEXT1", "ID_TEXTCTRL1", 0);
    wxStaticText* portLabel = nullptr;
    m_textPort = AddRow(this, column, _(L"Порт сервера"), "ID_STATICTEXT2", "ID_TEXTCTRL2", 0,
                        &portLabel);
    m_textPassword = AddRow(this, column, _(L"Пароль сервера"), "ID_STATICTEXT4",
                            "ID_TEXTCTRL4", wxTE_PASSWORD);
    m_textProgName = AddRow(this, column, _(L"Внутр. название"), "ID_STATICTEXT3",
                            "ID_TEXTCTRL3", 0);
    m_textProgName->ChangeValue(_(L"Обучающая программа"));
    // The port is kept as loaded and shown to nobody.
    portLabel->Hide();
    m_textPort->Hide();

    wxBoxSizer* buttons = dialogs::CreateOkCancelRow(this);
    column->Add(buttons, 0, wxALIGN_RIGHT, 0);

    SetSizer(column);
    column->Fit(this);
    column->SetSizeHints(this);

    Bind(wxEVT_INIT_DIALOG, &DialogSettingsNetwork::OnInit, this);
    Bind(wxEVT_BUTTON, &DialogSettingsNetwork::OnButtonOkClick, this, wxID_OK);
}

void DialogSettingsNetwork::OnInit(wxInitDialogEvent& event) {
    Rows rows;
    CEngine& engine = CEngine::Get();
    engine.Query("SELECT value FROM sett WHERE param = 'server_address';", rows);
    if (!rows.empty())
        m_textAddress->ChangeValue(CEngine::FromUtf8(rows[0]["value"]));
    engine.Query("SELECT value FROM sett WHERE param = 'server_port';", rows);
    if (!rows.empty())
        m_textPort->ChangeValue(CEngine::FromUtf8(rows[0]["value"]));
    engine.Query("SELECT value FROM sett WHERE param = 'prog_name';", rows);
    if (!rows.empty())
        m_textProgName->ChangeValue(CEngine::FromUtf8(rows[0]["value"]));
    m_textPassword->ChangeValue(engine.m_serverPassword);
    event.Skip();
}

void DialogSettingsNetwork::OnButtonOkClick(wxCommandEvent&) {
    const wxString address = CEngine::SqlEscape(m_textAddress->GetValue());
    const wxString password = CEngine::SqlEscape(m_textPassword->GetValue());
    const wxString port = CEngine::SqlEscape(m_textPort->GetValue());
    const wxString name = CEngine::SqlEscape(m_textProgName->GetValue());
    CEngine& engine = CEngine::Get();
    engine.Execute("DELETE FROM sett WHERE param = 'server_address';");
    engine.Execute("INSERT INTO sett (param, value) VALUES('server_address', '" + address + "');");
    engine.Execute("DELETE FROM sett WHERE param = 'server_port';");
    engine.Execute("INSERT INTO sett (param, value) VALUES('server_port', '" + port + "');");
    engine.Execute("REPLACE INTO sett (param, value) VALUES('server_password', '" + password + "');");
    engine.Execute("DELETE FROM sett WHERE param = 'prog_name';");
    engine.Execute("INSERT INTO sett (param, value) VALUES('prog_name', '" + name + "');");
    EndModal(wxID_OK);
}
