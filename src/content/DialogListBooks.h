// The list of library documents.
#pragma once

#include "content/BookRecord.h"
#include "content/DialogTemplateList.h"

#include <vector>

class CEngine;

class DialogListBooks : public DialogTemplateList {
public:
    DialogListBooks(wxWindow* parent, wxWindowID id = wxID_ANY,
                    const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);

    void DoReload() override;
    void DoAdd() override;
    void DoDelete() override;
    void DoEdit() override;

    CEngine* m_engine = nullptr;
    std::vector<BookRecord> m_records;

private:
    void RemoveDocumentFile(const std::string& key);
};
