// Before an examination: shows its conditions and asks for the trainee's surname and
// initials and unit.
#pragma once

#include <wx/dialog.h>

class wxHtmlWindow;
class wxTextCtrl;

class DialogEnterPersonal : public wxDialog {
public:
    DialogEnterPersonal(wxWindow* parent, wxWindowID id = wxID_ANY,
                        const wxPoint& pos = wxDefaultPosition,
                        const wxSize& size = wxDefaultSize);

    // Reads the fields with every apostrophe doubled; false (after telling the trainee)
    // when the name is empty.
    bool AcceptInput();

    // On OK: the texts of the fields, apostrophes doubled for SQL.
    wxString m_certificate;
    wxString m_userName;
    wxString m_department;
    int m_numQuestions = 0;
    int m_numQOk = 0;
    int m_timeoutMinutes = 0;

    wxHtmlWindow* m_conditionsView = nullptr;
    wxTextCtrl* m_nameCtrl = nullptr;
    wxTextCtrl* m_certificateCtrl = nullptr;
    wxTextCtrl* m_departmentCtrl = nullptr;

private:
    void OnInitDialog(wxInitDialogEvent& event);
    void OnOK(wxCommandEvent& event);
};
