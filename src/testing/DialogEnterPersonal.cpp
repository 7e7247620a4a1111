#include "testing/DialogEnterPersonal.h"

#include "engine/DialogButtons.h"
#include "engine/CEngine.h"
#include "testing/TestPages.h"

#include <wx/button.h>
#include <wx/html/htmlwin.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {
wxString DoubledApostrophes(const wxString& text) {
    wxString result = text;
    result.Replace("'", "''");
    return result;
}
}  // namespace

DialogEnterPersonal::DialogEnterPersonal(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                         const wxSize& size)
    : wxDialog(parent, id, _(L"Введите личные данные"), pos, size,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER, "wxID_ANY") {
    const wxFont bold(12, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD);
    const wxFont normal(12, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL);

    auto* grid = new wxFlexGridSizer(0, 1, 0, 0);
    grid->AddGrowableCol(0);
    grid->AddGrowableRow(0);

    m_conditionsView = new wxHtmlWindow(this, wxID_ANY, wxDefaultPosition, wxSize(642, 183),
                                        wxHW_SCROLLBAR_AUTO | wxSIMPLE_BORDER, "ID_HTMLWINDOW1");
    grid->Add(m_conditionsView, 1, wxALL | wxEXPAND, 5);

    auto* nameBox = new wxBoxSizer(wxHORIZONTAL);
    auto* nameLabel = new wxStaticText(this, wxID_ANY, _(L"Фамилия и инициалы"),
                                       wxDefaultPosition, wxDefaultSize, 0, "ID_STATICTEXT2");
    nameLabel->SetFont(bold);
    m_nameCtrl = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                0, wxDefaultValidator, "ID_TEXTCTRL2");
    m_nameCtrl->SetFont(normal);
    nameBox->Add(nameLabel, 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    nameBox->Add(m_nameCtrl, 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    grid->Add(nameBox, 1, wxALL | wxEXPAND, 5);

    auto* certificateBox = new wxBoxSizer(wxHORIZONTAL);
    auto* certificateLabel =
        new wxStaticText(this, wxID_ANY, _(L"Номер удостоверения"), wxDefaultPosition,
                         wxSize(227, 18), 0, "ID_STATICTEXT1");
    certificateLabel->SetFont(bold);
    m_certificateCtrl = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                       wxDefaultSize, 0, wxDefaultValidator, "ID_TEXTCTRL1");
    m_certificateCtrl->SetFont(wxFont(12, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL,
                                      wxFONTWEIGHT_NORMAL, false, "Arial"));
    certificateBox->Add(certificateLabel, 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    certificateBox->Add(m_certificateCtrl, 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    certificateLabel->Hide();
    m_certificateCtrl->Hide();
    grid->Add(certificateBox, 1, wxALL | wxEXPAND, 5);

    auto* departmentBox = new wxBoxSizer(wxHORIZONTAL);
    auto* departmentLabel = new wxStaticText(this, wxID_ANY, _(L"Подразделение "),
                                             wxDefaultPosition, wxDefaultSize, 0,
                                             "ID_STATICTEXT3");
    departmentLabel->SetFont(bold);
    m_departmentCtrl = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                      wxDefaultSize, 0, wxDefaultValidator, "ID_TEXTCTRL3");
    m_departmentCtrl->SetFont(normal);
    departmentBox->Add(departmentLabel, 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    departmentBox->Add(m_departmentCtrl, 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    grid->Add(departmentBox, 1, wxALL | wxEXPAND, 5);

    auto* line = new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxSize(10, -1),
                                  wxLI_HORIZONTAL, "ID_STATICLINE1");
    grid->Add(line, 1, wxALL | wxEXPAND, 9);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* okButton = dialogs::LabelledButton(this, wxID_OK, _(L"Начать зачет!"), "wxID_OK");
    okButton->SetDefault();
    okButton->SetFont(bold);
    okButton->SetForegroundColour(wxColour(0, 150, 0));
    auto* cancelButton = dialogs::LabelledButton(this, wxID_CANCEL, _(L"Отмена"), "wxID_CANCEL");
    cancelButton->SetFont(normal);
    buttons->Add(okButton, 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    buttons->Add(cancelButton, 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    grid->Add(buttons, 1, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);

    SetSizer(grid);
    grid->Fit(this);
    grid->SetSizeHints(this);
    CentreOnScreen();
    m_nameCtrl->SetFocus();

    Bind(wxEVT_INIT_DIALOG, &DialogEnterPersonal::OnInitDialog, this);
    Bind(wxEVT_BUTTON, &DialogEnterPersonal::OnOK, this, wxID_OK);
}

void DialogEnterPersonal::OnInitDialog(wxInitDialogEvent& event) {
    m_conditionsView->SetPage(
        pages::BuildConditionsPage(m_numQuestions, m_timeoutMinutes, m_numQOk));
    m_nameCtrl->SetFocus();
    event.Skip();
}

bool DialogEnterPersonal::AcceptInput() {
    m_certificate = DoubledApostrophes(m_certificateCtrl->GetValue());
    m_userName = DoubledApostrophes(m_nameCtrl->GetValue());
    m_department = DoubledApostrophes(m_departmentCtrl->GetValue());
    if (m_userName.empty()) {
        CEngine::Get().ShowMessage(this, _(L"Пожалуйста, введите фамилию и инициалы"),
                                   _(L"Внимание"), 0);
        return false;
    }
    return true;
}

void DialogEnterPersonal::OnOK(wxCommandEvent&) {
    if (AcceptInput())
        EndModal(wxID_OK);
}
