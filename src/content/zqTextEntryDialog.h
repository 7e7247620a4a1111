// Asks for one line of text: a name, an answer's text or the examiner's name.
#pragma once

#include <wx/dialog.h>

class wxButton;
class wxStaticLine;
class wxStaticText;
class wxTextCtrl;

class zqTextEntryDialog : public wxDialog {
public:
    zqTextEntryDialog(wxWindow* parent, const wxString& message, const wxString& caption,
                      const wxString& value);

    // Limits the entry to this many characters (0: no limit).
    void SetMaxLength(unsigned long length);

    // The entry's content exactly as typed, set by OK.
    wxString m_value;

private:
    void OnOk(wxCommandEvent& event);

    wxStaticText* m_message = nullptr;
    wxTextCtrl* m_entry = nullptr;
    wxStaticLine* m_line = nullptr;
    wxButton* m_buttonOk = nullptr;
    wxButton* m_buttonCancel = nullptr;
};
