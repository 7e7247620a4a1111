#include "app/DialogSplash.h"

#include "engine/Platform.h"

#include <wx/bitmap.h>
#include <wx/filename.h>
#include <wx/gauge.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>

wxBitmap LoadProgramPicture(const wxString& name) {
    const wxString path = platform::ProgramFile("files", name);
    if (!wxFileName::FileExists(path))
        return wxBitmap();
    wxLogNull quiet;
    wxImage image(path, wxBITMAP_TYPE_ANY);
    return image.IsOk() ? wxBitmap(image) : wxBitmap();
}

DialogSplash::DialogSplash(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, "wxID_ANY") {
    auto* grid = new wxFlexGridSizer(3, 1, 0, 0);
    grid->AddGrowableCol(0);
    grid->AddGrowableRow(0);

    m_bitmap = new wxStaticBitmap(this, wxID_ANY, LoadProgramPicture("embl.png"),
                                  wxDefaultPosition, wxDefaultSize, 0, "ID_STATICBITMAP1");
    grid->Add(m_bitmap, 1, wxEXPAND, 0);

    auto* gaugeRow = new wxBoxSizer(wxHORIZONTAL);
    m_gauge = new wxGauge(this, wxID_ANY, 100, wxDefaultPosition, wxSize(100, 14),
                          wxGA_HORIZONTAL | wxGA_SMOOTH, wxDefaultValidator, "ID_GAUGE1");
    gaugeRow->Add(m_gauge, 1, wxEXPAND, 0);
    grid->Add(gaugeRow, 1, wxEXPAND, 0);

    SetSizer(grid);
    grid->Fit(this);
    grid->SetSizeHints(this);
    CentreOnScreen();

    m_timer.SetOwner(this);
    Bind(wxEVT_TIMER, &DialogSplash::OnTimer, this);
    m_timer.Start(100);
}

void DialogSplash::OnTimer(wxTimerEvent&) {
    std::srand(static_cast<unsigned>(std::clock()));
    m_gauge->SetValue(std::min(m_gauge->GetValue() + std::rand() % 5, m_gauge->GetRange()));
    if (m_gauge->GetValue() > 99) {
        m_timer.Stop();
        EndModal(wxID_CANCEL);
    }
}
