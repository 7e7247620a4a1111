// Creates or edits an exam: name, test category, time, number of questions, right answers
// needed and the subjects whose questions it draws.
#pragma once

#include "content/ExamRecord.h"
#include "content/NamedRecord.h"

#include <wx/dialog.h>

#include <vector>

class CEngine;
class wxCheckListBox;
class wxComboBox;
class wxSpinCtrl;
class wxTextCtrl;

class DialogAddEditExam : public wxDialog {
public:
    DialogAddEditExam(wxWindow* parent, wxWindowID id = wxID_ANY,
                      const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);

    // Loads the subjects and categories and fills the controls from the members set by the
    // caller; without any category it says so and returns wxID_CANCEL without showing.
    int ShowModal() override;

    bool m_isEdit = false;
    wxString m_title;
    ExamRecord m_exam;

private:
    bool Prepare();
    void CheckAllSubjects(bool check);
    void OnOk(wxCommandEvent& event);
    void Warn(const wxString& message);

    CEngine* m_engine = nullptr;
    std::vector<NamedRecord> m_subjects;
    std::vector<NamedRecord> m_categories;
    wxTextCtrl* m_nameCtrl = nullptr;
    wxComboBox* m_categoryCombo = nullptr;
    wxComboBox* m_timeCombo = nullptr;
    wxSpinCtrl* m_questionsSpin = nullptr;
    wxSpinCtrl* m_rightSpin = nullptr;
    wxCheckListBox* m_subjectList = nullptr;
};
