// The list of operators, kept by the main administrator.
#pragma once

#include "engine/OperatorRecord.h"
#include "content/DialogTemplateList.h"

#include <vector>

class CEngine;

class DialogListOperators : public DialogTemplateList {
public:
    DialogListOperators(wxWindow* parent, wxWindowID id = wxID_ANY,
                        const wxPoint& pos = wxDefaultPosition,
                        const wxSize& size = wxDefaultSize);

    void DoReload() override;
    void DoAdd() override;
    void DoDelete() override;
    void DoEdit() override;

    CEngine* m_engine = nullptr;
    std::vector<OperatorRecord> m_records;
};
