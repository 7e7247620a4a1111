// The list of questions with their theme and categories.
#pragma once

#include "content/DialogTemplateList.h"
#include "testing/QuestionRecord.h"

#include <vector>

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
    std::vector<QuestionRecord> m_records;

private:
    wxString CellText(long row, long column) const;
};
