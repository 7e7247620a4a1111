// Login: the operator chosen from a list and his password checked.
#pragma once

#include "engine/OperatorRecord.h"

#include <wx/dialog.h>

#include <string>
#include <vector>

class wxComboBox;
class wxTextCtrl;

class DialogSelectOperator : public wxDialog {
public:
    DialogSelectOperator(wxWindow* parent, wxWindowID id = wxID_ANY);

    // Loads the operators, then runs the dialog; wxID_OK only after a successful login,
    // which stores the operator as the engine's current one.
    int ShowModal() override;

private:
    void Prepare();
    void OnOk(wxCommandEvent& event);
    void StoreHashedPassword(OperatorRecord& record, const std::string& typed);

    std::vector<OperatorRecord> m_records;
    wxComboBox* m_operatorCombo = nullptr;
    wxTextCtrl* m_passwordCtrl = nullptr;
};
