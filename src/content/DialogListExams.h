// The list of exams (qualifications).
#pragma once

#include "content/DialogTemplateList.h"
#include "content/ExamRecord.h"

#include <vector>

class CEngine;

class DialogListExams : public DialogTemplateList {
public:
    DialogListExams(wxWindow* parent, wxWindowID id = wxID_ANY,
                    const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);

    void DoReload() override;
    void DoAdd() override;
    void DoDelete() override;
    void DoEdit() override;

    CEngine* m_engine = nullptr;
    std::vector<ExamRecord> m_records;
};
