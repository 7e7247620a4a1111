// What the administration tests share: an open supplied database, reading it back, and
// acting on the list dialogs and the text entry.
#pragma once

#include "DialogControls.h"
#include "TestEnvironment.h"

#include "content/DialogTemplateList.h"
#include "content/zqListCtrlProportion.h"
#include "content/zqTextEntryDialog.h"
#include "engine/CEngine.h"

#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <string>
#include <vector>

namespace testenv {

class DatabaseTest : public ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        OpenSuppliedDatabase();
    }

    // The first column of every row.
    static std::vector<std::string> Column(const wxString& sql) {
        Rows rows;
        CEngine::Get().Query(sql, rows);
        std::vector<std::string> values;
        for (const Row& row : rows)
            values.push_back(row.empty() ? std::string() : row.begin()->second);
        return values;
    }
    static std::string Value(const wxString& sql) {
        const auto values = Column(sql);
        return values.empty() ? std::string() : values[0];
    }
};

// The texts of one column of a list dialog, top to bottom.
inline std::vector<wxString> ListColumn(DialogTemplateList& list, int column) {
    std::vector<wxString> texts;
    zqListCtrlProportion* control = list.GetList();
    for (long row = 0; row < control->GetItemCount(); ++row)
        texts.push_back(control->GetCellText(row, column));
    return texts;
}

inline void SelectRow(DialogTemplateList& list, long row) {
    list.GetList()->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

// Answers the text entry: checks its caption, message and initial value, types the text
// and presses OK (or cancels when `confirm` is false).
inline AnswerDialog<zqTextEntryDialog> TypeInTextEntry(const wxString& caption,
                                                       const wxString& message,
                                                       const wxString& initial,
                                                       const wxString& typed,
                                                       bool confirm = true) {
    return AnswerDialog<zqTextEntryDialog>([=](zqTextEntryDialog* dialog) {
        EXPECT_EQ(dialog->GetTitle(), caption);
        EXPECT_EQ(Child<wxStaticText>(dialog, "ID_STATICTEXT1")->GetLabel(), message);
        wxTextCtrl* entry = Child<wxTextCtrl>(dialog, "ID_TEXTCTRL1");
        EXPECT_EQ(entry->GetValue(), initial);
        entry->SetValue(typed);
        return confirm ? ClickButton(dialog, wxID_OK) : wxID_CANCEL;
    });
}

}  // namespace testenv
