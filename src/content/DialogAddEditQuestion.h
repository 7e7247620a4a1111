// Creates or edits a question: its text, answers and the right one, theory, theme,
// test categories and picture.
#pragma once

#include "content/NamedRecord.h"
#include "testing/QuestionRecord.h"

#include <wx/dialog.h>
#include <wx/menu.h>

#include <cstddef>
#include <vector>

class CEngine;
class wxCheckListBox;
class wxComboBox;
class wxContextMenuEvent;
class wxNotebook;
class wxTextCtrl;
class zqListCtrlProportion;
class zqScrolledPicture;

class DialogAddEditQuestion : public wxDialog {
public:
    DialogAddEditQuestion(wxWindow* parent, wxWindowID id = wxID_ANY,
                          const wxPoint& pos = wxDefaultPosition,
                          const wxSize& size = wxDefaultSize);

    // Loads the categories and themes and fills the controls from the members set by the
    // caller; without any category or theme it says so and returns wxID_CANCEL without
    // showing.
    int ShowModal() override;

    // The largest picture file accepted, in bytes.
    static constexpr long kMaxPictureSize = 102400;

    bool m_isEdit = false;
    wxString m_title;
    QuestionRecord m_record;

private:
    bool Prepare();
    void BuildLayout();
    void ShowStoredPicture();

    void OnAddAnswer(wxCommandEvent& event);
    void OnEditAnswer(wxCommandEvent& event);
    void OnDeleteAnswer(wxCommandEvent& event);
    void OnMarkRight(wxCommandEvent& event);
    void OnLoadPicture(wxCommandEvent& event);
    void OnClearPicture(wxCommandEvent& event);
    void OnOK(wxCommandEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void CheckAllCategories(bool check);
    void Warn(const wxString& message);

    CEngine* m_engine = nullptr;
    std::vector<NamedRecord> m_categories;
    std::vector<NamedRecord> m_subjects;

    wxNotebook* m_notebook = nullptr;
    wxTextCtrl* m_bodyCtrl = nullptr;
    zqListCtrlProportion* m_answersList = nullptr;
    wxTextCtrl* m_theoryCtrl = nullptr;
    wxComboBox* m_subjectCombo = nullptr;
    wxCheckListBox* m_categoryList = nullptr;
    zqScrolledPicture* m_picture = nullptr;
    wxMenu m_answerMenu;
};
