// Creates or edits an operator: name, password (stored hashed) and permits.
#pragma once

#include "engine/OperatorRecord.h"

#include <wx/dialog.h>

#include <string>
#include <vector>

class wxCheckListBox;
class wxTextCtrl;

class DialogAddEditOperator : public wxDialog {
public:
    DialogAddEditOperator(wxWindow* parent, wxWindowID id = wxID_ANY,
                          const wxPoint& pos = wxDefaultPosition,
                          const wxSize& size = wxDefaultSize);

    // Fills the controls from the members set by the caller, then runs the dialog.
    int ShowModal() override;

    bool m_isEdit = false;
    wxString m_title;
    OperatorRecord m_operator;

private:
    void Prepare();
    void OnOk(wxCommandEvent& event);
    // The password value to store; empty when there is none to store.
    std::string PasswordToStore(const wxString& entered) const;
    void Warn(const wxString& message);

    std::vector<std::string> m_permitKeys;
    wxTextCtrl* m_nameCtrl = nullptr;
    wxTextCtrl* m_passwordCtrl = nullptr;
    wxCheckListBox* m_permitList = nullptr;
};
