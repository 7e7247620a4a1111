// The list of questions with their theme and categories.
#pragma once

#include "content/DialogTemplateList.h"
#include "content/QuestionListQuery.h"

class CEngine;

class DialogListQuestions : public DialogTemplateList {
public:
    DialogListQuestions(wxWindow* parent, wxWindowID id = wxID_ANY,
                        const wxPoint& pos = wxDefaultPosition,
                        const wxSize& size = wxDefaultSize);

    void DoReload() override;
    void DoAdd() override;
    void DoDelete() override;
    void DoEdit() override;

    CEngine* m_engine = nullptr;
    // One record per row, in row order.
    questionlist::QuestionRows m_records;

private:
    wxString CellText(long row, long column) const;
};
