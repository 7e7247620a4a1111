#include "content/zqTextEntryDialog.h"

#include "engine/DialogButtons.h"
#include "engine/DialogEnd.h"
#include "engine/DesignSize.h"

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

zqTextEntryDialog::zqTextEntryDialog(wxWindow* parent, const wxString& message,
                                     const wxString& caption, const wxString& value)
    : wxDialog(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE, "wxID_ANY") {
    auto* grid = new wxFlexGridSizer(0, 1, 0, 0);
    grid->AddGrowableCol(0);

    m_message = new wxStaticText(this, wxID_ANY, "--", wxDefaultPosition, wxDefaultSize, 0,
                                 "ID_STATICTEXT1");
    grid->Add(m_message, 1, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);

    m_entry = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition,
                             designsize::Scaled(this, wxSize(349, -1)), 0, wxDefaultValidator,
                             "ID_TEXTCTRL1");
    grid->Add(m_entry, 1, wxALL | wxEXPAND, 5);

    m_line = new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxSize(10, -1), wxLI_HORIZONTAL,
                              "ID_STATICLINE1");
    grid->Add(m_line, 1, wxEXPAND, 0);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_buttonOk = dialogs::LabelledButton(this, wxID_OK, _("OK"), "wxID_OK");
    m_buttonOk->SetDefault();
    buttons->Add(m_buttonOk, 0, wxALL, 5);
    m_buttonCancel = dialogs::LabelledButton(this, wxID_CANCEL, _(L"Отмена"), "wxID_CANCEL");
    buttons->Add(m_buttonCancel, 0, wxALL, 5);
    grid->Add(buttons, 1, wxALIGN_RIGHT, 0);

    SetSizer(grid);
    grid->Fit(this);
    grid->SetSizeHints(this);

    SetTitle(caption);
    m_message->SetLabel(message);
    m_entry->SetValue(value);
    m_entry->SetFocus();

    Bind(wxEVT_BUTTON, &zqTextEntryDialog::OnOk, this, wxID_OK);
}

void zqTextEntryDialog::SetMaxLength(unsigned long length) {
    m_entry->SetMaxLength(length);
    // Some toolkits limit only what is typed: a longer initial value is cut to match.
    if (length > 0 && m_entry->GetValue().length() > length)
        m_entry->ChangeValue(m_entry->GetValue().Left(length));
}

void zqTextEntryDialog::OnOk(wxCommandEvent&) {
    m_value = m_entry->GetValue();
    dialogs::End(this, wxID_OK);
}
