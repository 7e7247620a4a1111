#include "DialogControls.h"
#include "TestEnvironment.h"

#include "content/zqListCtrlProportion.h"
#include "content/zqTextEntryDialog.h"

#include <wx/dialog.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <memory>

namespace {

using namespace testenv;

class ListControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_window = new wxDialog(nullptr, wxID_ANY, "list", wxDefaultPosition, wxSize(600, 400),
                                wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
        m_list = new zqListCtrlProportion(m_window, wxID_ANY, wxDefaultPosition, wxSize(300, 200),
                                          wxLC_REPORT | wxLC_SINGLE_SEL);
    }
    void TearDown() override { m_window->Destroy(); }

    std::vector<int> ColumnWidths() const {
        std::vector<int> widths;
        for (int i = 0; i < m_list->GetColumnCount(); ++i)
            widths.push_back(m_list->GetColumnWidth(i));
        return widths;
    }

    // Gives the control a client area of exactly `width` pixels.
    void SetClientWidth(int width) {
        const wxSize frame = m_list->GetSize() - m_list->GetClientSize();
        m_list->SetSize(width + frame.x, 200 + frame.y);
        ASSERT_EQ(m_list->GetClientSize().x, width);
    }

    wxDialog* m_window = nullptr;
    zqListCtrlProportion* m_list = nullptr;
};

TEST_F(ListControlTest, ColumnsShareTheClientWidthByProportion) {
    struct Case {
        int clientWidth;
        std::vector<int> proportions;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {300, {1, 2}, {100, 200}},
        {301, {1, 1, 2}, {75, 75, 151}},
        {299, {2, 1}, {199, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.clientWidth);
        m_list->ClearAll();
        SetClientWidth(c.clientWidth);
        for (int proportion : c.proportions)
            m_list->AppendColumn("c", wxLIST_FORMAT_LEFT, 80, proportion);
        // Adding a column updates the widths at once.
        EXPECT_EQ(ColumnWidths(), c.expected);
    }
}

TEST_F(ListControlTest, WidthsFollowTheSizeAfterTheLastResize) {
    SetClientWidth(300);
    m_list->AppendColumn("a", wxLIST_FORMAT_LEFT, 80, 1);
    m_list->AppendColumn("b", wxLIST_FORMAT_LEFT, 80, 2);
    ASSERT_EQ(ColumnWidths(), (std::vector<int>{100, 200}));

    SetClientWidth(450);
    // The update waits for the resizes to stop.
    EXPECT_EQ(ColumnWidths(), (std::vector<int>{100, 200}));
    PumpEvents(200);
    EXPECT_EQ(ColumnWidths(), (std::vector<int>{150, 300}));
}

TEST_F(ListControlTest, InsertColumnChecksItsPositionAndKeepsProportionsInOrder) {
    SetClientWidth(400);
    EXPECT_EQ(m_list->InsertColumn(1, "x", wxLIST_FORMAT_LEFT, 80, 1), -1);
    EXPECT_EQ(m_list->InsertColumn(-1, "x", wxLIST_FORMAT_LEFT, 80, 1), -1);
    EXPECT_EQ(m_list->GetColumnCount(), 0);

    EXPECT_EQ(m_list->AppendColumn("fixed", wxLIST_FORMAT_LEFT, 80, 0), 0);
    EXPECT_EQ(m_list->AppendColumn("wide", wxLIST_FORMAT_LEFT, 80, 3), 1);
    EXPECT_EQ(m_list->InsertColumn(1, "narrow", wxLIST_FORMAT_CENTRE, 80, 1), 1);
    EXPECT_EQ(m_list->GetColumnCount(), 3);
    // 320 pixels left by the fixed column, shared 1 : 3 in column order.
    EXPECT_EQ(ColumnWidths(), (std::vector<int>{80, 80, 240}));
    wxListItem heading;
    heading.SetMask(wxLIST_MASK_TEXT);
    ASSERT_TRUE(m_list->GetColumn(1, heading));
    EXPECT_EQ(heading.GetText(), "narrow");

    // Clearing drops the proportions with the columns.
    m_list->ClearAll();
    m_list->AppendColumn("only", wxLIST_FORMAT_LEFT, 80, 1);
    EXPECT_EQ(ColumnWidths(), std::vector<int>{400});
}

TEST_F(ListControlTest, GetCellTextReadsCellsAndIsEmptyOutsideThem) {
    m_list->AppendColumn("a", wxLIST_FORMAT_LEFT, 80, 1);
    m_list->AppendColumn("b", wxLIST_FORMAT_LEFT, 80, 1);
    m_list->InsertItem(0, L"первая");
    m_list->SetItem(0, 1, L"О'Нил");
    EXPECT_EQ(m_list->GetCellText(0, 0), L"первая");
    EXPECT_EQ(m_list->GetCellText(0, 1), L"О'Нил");
    EXPECT_EQ(m_list->GetCellText(1, 0), "");
    EXPECT_EQ(m_list->GetCellText(0, 2), "");
    EXPECT_EQ(m_list->GetCellText(-1, 0), "");
    EXPECT_EQ(m_list->GetFirstSelected(), -1);
    m_list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    EXPECT_EQ(m_list->GetFirstSelected(), 0);
}

// Types into the text entry and presses OK.
AnswerDialog<zqTextEntryDialog> TypeAndConfirm(const wxString& text) {
    return AnswerDialog<zqTextEntryDialog>([text](zqTextEntryDialog* dialog) {
        Child<wxTextCtrl>(dialog, "ID_TEXTCTRL1")->SetValue(text);
        return ClickButton(dialog, wxID_OK);
    });
}

TEST(TextEntryDialog, ShowsCaptionMessageAndValueAndReturnsTheTextUntrimmed) {
    zqTextEntryDialog dialog(nullptr, L"Введите название категории", L"Редактировать категорию",
                             L"Старое имя");
    EXPECT_EQ(dialog.GetTitle(), L"Редактировать категорию");
    EXPECT_EQ(Child<wxStaticText>(&dialog, "ID_STATICTEXT1")->GetLabel(),
              L"Введите название категории");
    EXPECT_EQ(Child<wxTextCtrl>(&dialog, "ID_TEXTCTRL1")->GetValue(), L"Старое имя");
    EXPECT_TRUE(dialog.m_value.empty());

    const wxString cases[] = {L"  О'Нил и сын  ", L""};
    for (const wxString& typed : cases) {
        int code = 0;
        wxTEST_DIALOG(code = dialog.ShowModal(), TypeAndConfirm(typed));
        EXPECT_EQ(code, wxID_OK);
        EXPECT_EQ(dialog.m_value, typed);
    }
}

TEST(TextEntryDialog, RealModalLoopEndsWithOkAndTheTypedValue) {
    zqTextEntryDialog dialog(nullptr, L"Введите текст ответа", L"Новый ответ", wxEmptyString);
    dialog.CallAfter([&dialog] {
        Child<wxTextCtrl>(&dialog, "ID_TEXTCTRL1")->SetValue(" x ");
        ClickButton(&dialog, wxID_OK);
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_EQ(dialog.m_value, " x ");
}

}  // namespace
