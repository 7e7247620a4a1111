// After a wrong answer in learning mode: the right answer and the question's theory.
#pragma once

#include <wx/dialog.h>

class wxHtmlWindow;

class DialogShowTheory : public wxDialog {
public:
    DialogShowTheory(wxWindow* parent, wxWindowID id = wxID_ANY,
                     const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);

    wxString m_answerText;
    int m_answerNumber = 0;
    wxString m_theoryText;
    wxHtmlWindow* m_theoryView = nullptr;

private:
    void OnInitDialog(wxInitDialogEvent& event);
};
