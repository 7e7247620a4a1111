#include "access/DialogAddEditOperator.h"

#include "access/PasswordHash.h"
#include "engine/DialogButtons.h"
#include "engine/DialogEnd.h"
#include "engine/CEngine.h"
#include "engine/DesignSize.h"

#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

DialogAddEditOperator::DialogAddEditOperator(wxWindow* parent, wxWindowID, const wxPoint& pos,
                                             const wxSize& size)
    : wxDialog(parent, wxID_ANY, wxEmptyString, pos, size,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMAXIMIZE_BOX | wxRESIZE_BORDER,
               "wxID_ANY") {
    const wxSize designedClient = designsize::Scaled(this, wxSize(465, 450));
    SetClientSize(designedClient);
    auto* grid = new wxFlexGridSizer(0, 1, 0, 0);
    grid->AddGrowableCol(0);
    grid->Add(new wxStaticText(this, wxID_ANY, _(L"Имя оператора")), 0,
              wxLEFT | wxRIGHT | wxTOP, 5);
    m_nameCtrl = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                0, wxDefaultValidator, "ID_TEXTCTRL1");
    grid->Add(m_nameCtrl, 1, wxALL | wxEXPAND, 5);
    grid->Add(new wxStaticText(this, wxID_ANY, _(L"Пароль")), 0, wxLEFT | wxRIGHT | wxTOP, 5);
    m_passwordCtrl = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                    wxDefaultSize, wxTE_PASSWORD, wxDefaultValidator,
                                    "ID_TEXTCTRL2");
    grid->Add(m_passwordCtrl, 1, wxALL | wxEXPAND, 5);
    auto* permitBox = new wxStaticBoxSizer(wxVERTICAL, this, _(L"Полномочия оператора"));
    m_permitList = new wxCheckListBox(permitBox->GetStaticBox(), wxID_ANY, wxDefaultPosition,
                                      designsize::Scaled(this, wxSize(309, 218)), 0, nullptr, 0,
                                      wxDefaultValidator,
                                      "ID_CHECKLISTBOX1");
    permitBox->Add(m_permitList, 1, wxALL | wxEXPAND, 5);
    grid->Add(permitBox, 1, wxALL | wxEXPAND, 5);
    grid->AddGrowableRow(grid->GetItemCount() - 1);

    wxBoxSizer* buttons = dialogs::CreateOkCancelRow(this);
    grid->Add(buttons, 0, wxALIGN_RIGHT, 0);
    SetSizer(grid);
    grid->SetSizeHints(this);
    wxSize client = GetClientSize();
    client.IncTo(designedClient);
    SetClientSize(client);

    Bind(wxEVT_BUTTON, &DialogAddEditOperator::OnOk, this, wxID_OK);
}

int DialogAddEditOperator::ShowModal() {
    Prepare();
    return wxDialog::ShowModal();
}

void DialogAddEditOperator::Prepare() {
    SetTitle(m_title);
    m_permitKeys.clear();
    m_permitList->Clear();
    for (const auto& [key, description] : CEngine::Get().permits) {
        m_permitKeys.push_back(key);
        m_permitList->Append(description);
    }
    if (!m_isEdit)
        return;
    m_nameCtrl->SetValue(m_operator.name);
    const auto& held = m_operator.permitList;
    for (std::size_t i = 0; i < m_permitKeys.size(); ++i) {
        const bool holds = std::find(held.begin(), held.end(), m_permitKeys[i]) != held.end();
        m_permitList->Check(static_cast<unsigned>(i), holds || m_operator.isMain);
    }
    if (m_operator.isMain) {
        m_nameCtrl->Disable();
        m_permitList->Disable();
    }
}

void DialogAddEditOperator::Warn(const wxString& message) {
    CEngine::Get().ShowMessage(this, message, _(L"Внимание"), 0);
}

std::string DialogAddEditOperator::PasswordToStore(const wxString& entered) const {
    if (!entered.empty())
        return password::Hash(entered.utf8_string());
    // Editing with an empty password keeps the old one, hashing a legacy plain value.
    const std::string& stored = m_operator.password;
    return password::IsHashed(stored) ? stored : password::Hash(stored);
}

void DialogAddEditOperator::OnOk(wxCommandEvent&) {
    const wxString name = m_nameCtrl->GetValue();
    if (name.empty()) {
        Warn(_(L"Введите пожалуйста имя оператора"));
        return;
    }
    const wxString entered = m_passwordCtrl->GetValue();
    if (!m_isEdit && entered.empty()) {
        Warn(_(L"Введите пожалуйста пароль оператора"));
        return;
    }
    // Keeping "no password" would store a hash of the empty text, a password anyone knows.
    if (m_isEdit && entered.empty() && !password::HasPassword(m_operator.password)) {
        Warn(_(L"У этого оператора нет пароля, и войти под его именем нельзя. "
               L"Введите пароль оператора."));
        return;
    }
    const std::string passwordValue = PasswordToStore(entered);
    std::string permits;
    for (std::size_t i = 0; i < m_permitKeys.size(); ++i) {
        if (m_permitList->IsChecked(static_cast<unsigned>(i)))
            permits += m_permitKeys[i] + ";";
    }
    const std::string storedName = CEngine::SqlEscape(name.utf8_string());
    const std::string storedPermits = CEngine::SqlEscape(permits);
    const std::string storedPassword = CEngine::SqlEscape(passwordValue);

    CEngine& engine = CEngine::Get();
    int rc = 0;
    if (passwordValue.empty())
        rc = -1;  // hashing failed: nothing is stored
    else if (m_isEdit)
        rc = engine.ExecuteFormatted(
            1048576, "UPDATE operator SET name = '%s', permits = '%s', password = '%s' WHERE key = '%s';",
            storedName.c_str(), storedPermits.c_str(), storedPassword.c_str(),
            CEngine::SqlEscape(m_operator.key).c_str());
    else
        rc = engine.ExecuteFormatted(
            1048576, "INSERT INTO operator (name, permits, password) VALUES('%s', '%s', '%s');",
            storedName.c_str(), storedPermits.c_str(), storedPassword.c_str());
    if (rc != 0) {
        Warn(_(L"При сохранении произошла ошибка. Проверьте вводные данные."));
        return;
    }
    dialogs::End(this, wxID_OK);
}
