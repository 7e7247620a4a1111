// The list of question themes with the number of questions of each.
#pragma once

#include "content/DialogTemplateList.h"
#include "content/NamedRecord.h"

#include <vector>

class CEngine;

class DialogListSubjects : public DialogTemplateList {
public:
    DialogListSubjects(wxWindow* parent, wxWindowID id = wxID_ANY,
                       const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);

    void DoReload() override;
    void DoAdd() override;
    void DoDelete() override;
    void DoEdit() override;

    CEngine* m_engine = nullptr;
    std::vector<NamedRecord> m_records;
};
