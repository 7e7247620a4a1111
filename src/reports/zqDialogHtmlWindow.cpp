#include "reports/zqDialogHtmlWindow.h"
#include "engine/DesignSize.h"

#include <wx/artprov.h>
#include <wx/bmpbuttn.h>
#include <wx/cmndata.h>
#include <wx/config.h>
#include <wx/file.h>
#include <wx/filedlg.h>
#include <wx/html/htmlwin.h>
#include <wx/html/htmprint.h>
#include <wx/intl.h>
#include <wx/sizer.h>

namespace {

const char kFullScreenKey[] = "zqhtmlwindow/fullscreen";
const char kLeftKey[] = "zqhtmlwindow/x1";
const char kTopKey[] = "zqhtmlwindow/y1";
const char kRightKey[] = "zqhtmlwindow/x2";
const char kBottomKey[] = "zqhtmlwindow/y2";

wxBitmapButton* ArtButton(wxWindow* parent, wxWindowID id, const wxArtID& art,
                          const wxString& tooltip, const wxString& name) {
    auto* button = new wxBitmapButton(parent, id, wxArtProvider::GetBitmap(art, wxART_BUTTON),
                                      wxDefaultPosition, wxDefaultSize, wxBU_AUTODRAW,
                                      wxDefaultValidator, name);
    button->SetToolTip(tooltip);
    return button;
}

}  // namespace

zqDialogHtmlWindow::zqDialogHtmlWindow(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                       const wxSize& size)
    : m_loadTimer(this) {
    Create(parent, id, wxEmptyString, pos, size,
           wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);

    auto* grid = new wxFlexGridSizer(2, 1, 0, 0);
    grid->AddGrowableCol(0);
    grid->AddGrowableRow(1);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_buttonPrint = ArtButton(this, wxID_ANY, wxART_PRINT, _(L"Печать"), "ID_BITMAPBUTTON1");
    m_buttonPageSetup = ArtButton(this, wxID_ANY, wxART_EXECUTABLE_FILE,
                                  _(L"Настройки страницы"), "ID_BITMAPBUTTON4");
    m_buttonSave = ArtButton(this, wxID_ANY, wxART_FILE_SAVE, _(L"Сохранить в файл"),
                             "ID_BITMAPBUTTON3");
    m_buttonClose = ArtButton(this, wxID_CANCEL, wxART_QUIT, _(L"Закрыть"), "wxID_CANCEL");
    for (wxBitmapButton* button : {m_buttonPrint, m_buttonPageSetup, m_buttonSave, m_buttonClose})
        buttons->Add(button, 1, wxLEFT | wxTOP | wxBOTTOM | wxALIGN_CENTER_VERTICAL, 5);
    grid->Add(buttons, 1, wxEXPAND, 0);
    m_htmlView = new wxHtmlWindow(this, wxID_ANY, wxDefaultPosition,
                                  designsize::Scaled(this, wxSize(599, 414)),
                                  wxHW_SCROLLBAR_AUTO | wxSUNKEN_BORDER, "ID_HTMLWINDOW1");
    grid->Add(m_htmlView, 1, wxALL | wxEXPAND, 5);
    SetSizer(grid);
    grid->Fit(this);
    grid->SetSizeHints(this);
    CentreOnParent();
    m_htmlView->SetFocus();

    m_printer = new wxHtmlEasyPrinting(_(L"Распечатать на принтере"), this);

    Bind(wxEVT_INIT_DIALOG, &zqDialogHtmlWindow::OnInit, this);
    Bind(wxEVT_TIMER, &zqDialogHtmlWindow::OnTimerLoadPage, this, m_loadTimer.GetId());
    m_buttonPrint->Bind(wxEVT_BUTTON, &zqDialogHtmlWindow::OnButtonPrintClick, this);
    m_buttonPageSetup->Bind(wxEVT_BUTTON, &zqDialogHtmlWindow::OnButtonPageSetupClick, this);
    m_buttonSave->Bind(wxEVT_BUTTON, &zqDialogHtmlWindow::OnButtonSaveClick, this);

    m_loadTimer.StartOnce(10);
}

zqDialogHtmlWindow::~zqDialogHtmlWindow() {
    if (m_config != nullptr)
        StoreGeometry();
    delete m_printer;
}

void zqDialogHtmlWindow::OnInit(wxInitDialogEvent& event) {
    event.Skip();
    SetTitle(m_title);
    if (m_config != nullptr)
        RestoreGeometry();
    wxPageSetupDialogData* setup = m_printer->GetPageSetupData();
    setup->SetMarginTopLeft(wxPoint(15, 10));
    setup->SetMarginBottomRight(wxPoint(10, 10));
}

void zqDialogHtmlWindow::RestoreGeometry() {
    if (m_config->ReadLong(kFullScreenKey, 0) != 0)
        Maximize();
    const long x1 = m_config->ReadLong(kLeftKey, -1);
    const long y1 = m_config->ReadLong(kTopKey, -1);
    const long x2 = m_config->ReadLong(kRightKey, -1);
    const long y2 = m_config->ReadLong(kBottomKey, -1);
    if (x1 == -1 || y1 == -1 || x2 == -1 || y2 == -1)
        return;
    Move(x1, y1);
    SetSize(x2 - x1, y2 - y1);
}

void zqDialogHtmlWindow::StoreGeometry() {
    if (IsMaximized()) {
        m_config->Write(kFullScreenKey, 1L);
        return;
    }
    const wxRect rect = GetRect();
    m_config->Write(kFullScreenKey, 0L);
    m_config->Write(kLeftKey, long(rect.x));
    m_config->Write(kTopKey, long(rect.y));
    m_config->Write(kRightKey, long(rect.x + rect.width));
    m_config->Write(kBottomKey, long(rect.y + rect.height));
}

void zqDialogHtmlWindow::OnTimerLoadPage(wxTimerEvent&) {
    m_htmlView->SetPage(m_html);
}

void zqDialogHtmlWindow::OnButtonPrintClick(wxCommandEvent&) {
    m_printer->PrintText(m_html, wxEmptyString);
}

void zqDialogHtmlWindow::OnButtonPageSetupClick(wxCommandEvent&) {
    m_printer->PageSetup();
}

void zqDialogHtmlWindow::OnButtonSaveClick(wxCommandEvent&) {
    wxFileDialog dialog(this, _(L"Сохранить файл"), wxEmptyString, wxEmptyString,
                        "(*.html)|*.html", wxFD_SAVE, wxDefaultPosition, wxDefaultSize,
                        "filedlg");
    if (dialog.ShowModal() == wxID_OK)
        WritePageTo(dialog.GetPath());
}

bool zqDialogHtmlWindow::WritePageTo(const wxString& path) const {
    wxFile file;
    if (!file.Create(path, true))
        return false;
    const wxScopedCharBuffer utf8 = m_html.utf8_str();
    const bool written = file.Write(utf8.data(), utf8.length()) == utf8.length();
    return file.Close() && written;
}
