// The list of test categories: names created and renamed through the text entry dialog.
#pragma once

#include "content/DialogTemplateList.h"
#include "content/NamedRecord.h"

#include <vector>

class CEngine;

class DialogListCategory : public DialogTemplateList {
public:
    DialogListCategory(wxWindow* parent, wxWindowID id = wxID_ANY,
                       const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);

    void DoReload() override;
    void DoAdd() override;
    void DoDelete() override;
    void DoEdit() override;

    CEngine* m_engine = nullptr;
    std::vector<NamedRecord> m_records;
};
