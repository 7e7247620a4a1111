#include "testing/DialogShowTheory.h"

#include "engine/DialogButtons.h"
#include "testing/TestPages.h"

#include <wx/button.h>
#include <wx/html/htmlwin.h>
#include <wx/sizer.h>

DialogShowTheory::DialogShowTheory(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                   const wxSize& size)
    : wxDialog(parent, id, _(L"Теория"), pos, size,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER, "id") {
    auto* grid = new wxFlexGridSizer(0, 1, 0, 0);
    grid->AddGrowableCol(0);
    grid->AddGrowableRow(0);
    m_theoryView = new wxHtmlWindow(this, wxID_ANY, wxDefaultPosition, wxSize(553, 397),
                                    wxHW_SCROLLBAR_AUTO | wxSTATIC_BORDER, "ID_HTMLWINDOW1");
    grid->Add(m_theoryView, 1, wxALL | wxEXPAND, 5);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* closeButton = dialogs::LabelledButton(this, wxID_CANCEL, _(L"Закрыть"), "wxID_CANCEL");
    closeButton->SetDefault();
    closeButton->SetFont(wxFont(14, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL,
                                wxFONTWEIGHT_NORMAL, false, "Arial"));
    buttons->Add(closeButton, 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    grid->Add(buttons, 1, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);

    SetSizer(grid);
    grid->Fit(this);
    grid->SetSizeHints(this);
    Centre(wxBOTH);

    Bind(wxEVT_INIT_DIALOG, &DialogShowTheory::OnInitDialog, this);
}

void DialogShowTheory::OnInitDialog(wxInitDialogEvent& event) {
    m_theoryView->SetPage(pages::BuildTheoryPage(m_answerText, m_answerNumber, m_theoryText));
    event.Skip();
}
