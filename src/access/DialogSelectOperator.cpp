#include "access/DialogSelectOperator.h"

#include "access/OperatorRows.h"
#include "access/PasswordHash.h"
#include "engine/DialogButtons.h"
#include "engine/DialogEnd.h"
#include "engine/CEngine.h"
#include "engine/DesignSize.h"
#include "engine/TextUtil.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

DialogSelectOperator::DialogSelectOperator(wxWindow* parent, wxWindowID id)
    : wxDialog(parent, id, _(L"Авторизуйтесь, пожалуйста"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE, "wxID_ANY") {
    auto* grid = new wxFlexGridSizer(0, 1, 0, 0);
    grid->AddGrowableCol(0);
    grid->Add(new wxStaticText(this, wxID_ANY, _(L"Оператор")), 0, wxLEFT | wxRIGHT | wxTOP, 5);
    m_operatorCombo = new wxComboBox(this, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                     designsize::Scaled(this, wxSize(274, -1)), 0, nullptr,
                                     wxCB_READONLY,
                                     wxDefaultValidator, "ID_COMBOBOX1");
    grid->Add(m_operatorCombo, 1, wxALL | wxEXPAND, 5);
    grid->Add(new wxStaticText(this, wxID_ANY, _(L"Пароль")), 0, wxLEFT | wxRIGHT | wxTOP, 5);
    m_passwordCtrl = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                    wxDefaultSize, wxTE_PASSWORD, wxDefaultValidator,
                                    "ID_TEXTCTRL1");
    grid->Add(m_passwordCtrl, 1, wxALL | wxEXPAND, 5);

    wxBoxSizer* buttons = dialogs::CreateOkCancelRow(this);
    grid->Add(buttons, 0, wxALIGN_RIGHT, 0);
    SetSizer(grid);
    grid->Fit(this);
    grid->SetSizeHints(this);
    m_passwordCtrl->SetFocus();

    Bind(wxEVT_BUTTON, &DialogSelectOperator::OnOk, this, wxID_OK);
}

// A password kept as plain text (supplied long ago or received from a server) is replaced
// by its hash as soon as it has been proved right, so that it does not stay readable.
void DialogSelectOperator::StoreHashedPassword(OperatorRecord& record, const std::string& typed) {
    const std::string hash = password::Hash(typed);
    if (hash.empty())
        return;  // hashing failed: the plain value stays and still works
    CEngine& engine = CEngine::Get();
    if (engine.ExecuteUtf8("UPDATE operator SET password = " + text::SqlLiteral(hash) +
                           " WHERE key = " + text::SqlLiteral(record.key) + ";") != 0)
        return;
    record.password = hash;
    engine.SendKeys();
}

int DialogSelectOperator::ShowModal() {
    Prepare();
    return wxDialog::ShowModal();
}

void DialogSelectOperator::Prepare() {
    m_records = operators::Load(CEngine::Get(),
                                "SELECT key, upd, flag_main, name, permits, password FROM operator "
                                "WHERE flag_deleted = 0 ORDER BY key;");
    m_operatorCombo->Clear();
    for (const OperatorRecord& record : m_records)
        m_operatorCombo->Append(record.name);
    if (!m_records.empty())
        m_operatorCombo->SetSelection(0);
}

void DialogSelectOperator::OnOk(wxCommandEvent&) {
    const int index = m_operatorCombo->GetSelection();
    if (index < 0 || static_cast<std::size_t>(index) >= m_records.size())
        return;
    OperatorRecord& record = m_records[index];
    const std::string typed = m_passwordCtrl->GetValue().utf8_string();
    if (!password::Verify(record.password, typed)) {
        CEngine::Get().ShowMessage(this, _(L"Вы ввели неверный пароль"), _(L"Внимание"), 0);
        return;
    }
    if (!password::IsHashed(record.password))
        StoreHashedPassword(record, typed);
    CEngine::Get().m_operator = record;
    dialogs::End(this, wxID_OK);
}
