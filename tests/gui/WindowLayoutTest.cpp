// Where the windows open and what they show when they open: the dialogs that belong in
// the middle of the screen are there whatever their parent, and lists and editors show
// the rows and letters their designed sizes were meant to show in the larger fonts of
// this system.
#include "AdminTestSupport.h"

#include "access/DialogAddEditOperator.h"
#include "access/DialogListOperators.h"
#include "content/DialogAddEditExam.h"
#include "content/DialogListBooks.h"
#include "content/DialogListCategory.h"
#include "content/DialogListExams.h"
#include "content/DialogListQuestions.h"
#include "content/DialogListSubjects.h"
#include "reports/DialogViewSessions.h"
#include "reports/zqDialogHtmlWindow.h"
#include "testing/DialogEnterPersonal.h"

#include <wx/checklst.h>
#include <wx/display.h>
#include <wx/frame.h>

#include <functional>
#include <memory>

namespace {

using namespace testenv;

class WindowLayoutTest : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        // A parent window whose middle is well away from the middle of the screen, and
        // large enough for a dialog centred over it to stay inside the screen.
        m_parent = new wxFrame(nullptr, wxID_ANY, "parent", wxPoint(0, 0), wxSize(1040, 800));
        m_parent->Show();
        PumpEvents(50);
    }
    void TearDown() override {
        m_parent->Destroy();
        DatabaseTest::TearDown();
    }

    wxFrame* m_parent = nullptr;
};

wxPoint Middle(const wxRect& rect) {
    return wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2);
}

void ExpectNear(const wxPoint& actual, const wxPoint& expected) {
    EXPECT_NEAR(actual.x, expected.x, 2);
    EXPECT_NEAR(actual.y, expected.y, 2);
}

struct PlacedDialog {
    const char* name;
    std::function<std::unique_ptr<wxDialog>(wxWindow* parent)> open;
    bool onScreen;  // else over its parent
};

TEST_F(WindowLayoutTest, DialogsOpenInTheMiddleOfTheScreenOrOverTheirParent) {
    const PlacedDialog dialogs[] = {
        {"categories", [](wxWindow* p) { return std::make_unique<DialogListCategory>(p); }, true},
        {"themes", [](wxWindow* p) { return std::make_unique<DialogListSubjects>(p); }, true},
        {"exams", [](wxWindow* p) { return std::make_unique<DialogListExams>(p); }, true},
        {"questions", [](wxWindow* p) { return std::make_unique<DialogListQuestions>(p); }, true},
        {"exam editor", [](wxWindow* p) { return std::make_unique<DialogAddEditExam>(p); }, true},
        {"personal data", [](wxWindow* p) { return std::make_unique<DialogEnterPersonal>(p); },
         true},
        {"journal", [](wxWindow* p) { return std::make_unique<DialogViewSessions>(p); }, false},
        {"print window", [](wxWindow* p) { return std::make_unique<zqDialogHtmlWindow>(p); },
         false},
    };
    const wxRect screen = wxDisplay(m_parent).GetClientArea();
    for (const PlacedDialog& placed : dialogs) {
        SCOPED_TRACE(placed.name);
        std::unique_ptr<wxDialog> dialog = placed.open(m_parent);
        ExpectNear(Middle(dialog->GetRect()), Middle(placed.onScreen ? screen : m_parent->GetRect()));
    }
}

// Rows a designed list height shows in the design font: rows of 17 pixels and a rule
// under a 19-pixel heading (277 pixels: 14 rows; 365 pixels: 19 rows).
int DesignedRows(int height) {
    return (height - 4 - 19) / 18;
}

// Rows the list shows without scrolling, once it is on screen.
int VisibleRows(wxWindow* dialog, zqListCtrlProportion* list) {
    dialog->Show();
    PumpEvents(100);
    const int rows = list->GetCountPerPage();
    dialog->Hide();
    return rows;
}

TEST_F(WindowLayoutTest, ListsOpenShowingTheirDesignedRows) {
    const std::pair<const char*, std::function<std::unique_ptr<DialogTemplateList>()>> lists[] = {
        {"books", [] { return std::make_unique<DialogListBooks>(nullptr); }},
        {"categories", [] { return std::make_unique<DialogListCategory>(nullptr); }},
        {"themes", [] { return std::make_unique<DialogListSubjects>(nullptr); }},
        {"exams", [] { return std::make_unique<DialogListExams>(nullptr); }},
        {"questions", [] { return std::make_unique<DialogListQuestions>(nullptr); }},
        {"operators", [] { return std::make_unique<DialogListOperators>(nullptr); }},
    };
    for (const auto& [name, open] : lists) {
        SCOPED_TRACE(name);
        std::unique_ptr<DialogTemplateList> list = open();
        EXPECT_GE(VisibleRows(list.get(), list->GetList()), DesignedRows(277));
    }

    DialogViewSessions journal(nullptr);
    EXPECT_GE(VisibleRows(&journal, Child<zqListCtrlProportion>(&journal, "ID_LISTCTRL1")),
              DesignedRows(365));
}

TEST_F(WindowLayoutTest, QuestionListShowsAsManyLettersOfATextAsDesigned) {
    DialogListQuestions list(nullptr);
    list.Show();
    PumpEvents(200);
    // 600 pixels of dialog leave the question's text a column of about 230 pixels: 38
    // letters of 6 pixels.
    zqListCtrlProportion* control = list.GetList();
    const int letter = list.ConvertDialogToPixels(wxSize(4, 8)).x;
    EXPECT_GE(control->GetColumnWidth(2) / letter, 36);
}

TEST_F(WindowLayoutTest, EditorsShowEveryPermitAndSubjectAndTheirTextFields) {
    DialogAddEditOperator operatorEditor(nullptr);
    wxTEST_DIALOG(operatorEditor.ShowModal(),
                  AnswerDialog<DialogAddEditOperator>([](DialogAddEditOperator* dialog) {
                      auto* permits = Child<wxCheckListBox>(dialog, "ID_CHECKLISTBOX1");
                      dialog->Show();
                      PumpEvents(100);
                      EXPECT_EQ(permits->GetCount(), 8u);
                      EXPECT_GE(permits->GetCountPerPage(), 8);
                      dialog->Hide();
                      return wxID_CANCEL;
                  }));

    DialogAddEditExam examEditor(nullptr);
    examEditor.m_title = L"Новый экзамен";
    wxTEST_DIALOG(examEditor.ShowModal(),
                  AnswerDialog<DialogAddEditExam>([](DialogAddEditExam* dialog) {
                      auto* subjects = Child<wxCheckListBox>(dialog, "ID_CHECKLISTBOX1");
                      dialog->Show();
                      PumpEvents(100);
                      EXPECT_GE(subjects->GetCount(), 2u);
                      // 152 pixels of 15-pixel rows: ten subjects.
                      EXPECT_GE(subjects->GetCountPerPage(), 6);
                      dialog->Hide();
                      return wxID_CANCEL;
                  }));

    // 349 pixels: 58 letters of 6 pixels.
    zqTextEntryDialog entry(nullptr, L"Введите название темы", L"Новая тема", wxEmptyString);
    auto* field = Child<wxTextCtrl>(&entry, "ID_TEXTCTRL1");
    EXPECT_GE(field->GetSize().x / entry.ConvertDialogToPixels(wxSize(4, 8)).x, 55);
}

}  // namespace
