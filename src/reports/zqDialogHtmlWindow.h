// A modal window that shows one HTML page and prints it, sets up the printed page,
// saves the page to a file and closes; it remembers its geometry in a configuration
// store between openings.
#pragma once

#include <wx/dialog.h>
#include <wx/timer.h>

class wxBitmapButton;
class wxButton;
class wxConfigBase;
class wxHtmlEasyPrinting;
class wxHtmlWindow;

class zqDialogHtmlWindow : public wxDialog {
public:
    zqDialogHtmlWindow(wxWindow* parent, wxWindowID id = wxID_ANY,
                       const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    ~zqDialogHtmlWindow() override;

    // The printing object of this window (printed pages keep its page setup).
    wxHtmlEasyPrinting* Printer() const { return m_printer; }

    // Writes the page to the file in UTF-8 without a byte order mark, replacing what the
    // file held; false when it cannot be opened.
    bool WritePageTo(const wxString& path) const;

    // Set by the caller before the window is shown.
    wxString m_title;
    wxString m_html;
    wxConfigBase* m_config = nullptr;  // not owned; null: geometry neither restored nor stored

private:
    void OnInit(wxInitDialogEvent& event);
    void OnTimerLoadPage(wxTimerEvent& event);
    void OnButtonPrintClick(wxCommandEvent& event);
    void OnButtonPageSetupClick(wxCommandEvent& event);
    void OnButtonSaveClick(wxCommandEvent& event);

    void RestoreGeometry();
    void StoreGeometry();

    wxBitmapButton* m_buttonPageSetup = nullptr;
    wxTimer m_loadTimer;
    wxHtmlWindow* m_htmlView = nullptr;
    wxBitmapButton* m_buttonSave = nullptr;
    wxBitmapButton* m_buttonClose = nullptr;
    wxBitmapButton* m_buttonPrint = nullptr;
    wxHtmlEasyPrinting* m_printer = nullptr;
};
