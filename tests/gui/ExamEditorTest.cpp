#include "AdminTestSupport.h"

#include "content/DialogAddEditExam.h"
#include "content/DialogListExams.h"
#include "engine/DesignSize.h"

#include <wx/checklst.h>
#include <wx/combobox.h>
#include <wx/spinctrl.h>

namespace {

using namespace testenv;

class ExamEditorTest : public DatabaseTest {};

struct ExamEntries {
    wxString name;
    wxString time;
    int questions;
    int rightNeeded;
    bool subjects;
};

void Fill(DialogAddEditExam* dialog, const ExamEntries& entries) {
    Child<wxTextCtrl>(dialog, "ID_TEXTCTRL1")->SetValue(entries.name);
    Child<wxComboBox>(dialog, "ID_COMBOBOX1")->SetValue(entries.time);
    Child<wxSpinCtrl>(dialog, "ID_SPINCTRL1")->SetValue(entries.questions);
    Child<wxSpinCtrl>(dialog, "ID_SPINCTRL2")->SetValue(entries.rightNeeded);
    ClickNamed(dialog, entries.subjects ? "ID_BUTTON1" : "ID_BUTTON2");
}

TEST_F(ExamEditorTest, ValidatesInOrderAndStoresCategoryAndSubjects) {
    struct Case {
        ExamEntries entries;
        const wchar_t* message;
    };
    const Case refused[] = {
        {{"", "0", 10, 5, false}, L"Введите название"},
        {{L"Зачёт", "0", 10, 5, true}, L"Неверное значение времени экзамена"},
        {{L"Зачёт", "121", 10, 5, true}, L"Неверное значение времени экзамена"},
        {{L"Зачёт", "abc", 10, 5, true}, L"Неверное значение времени экзамена"},
        {{L"Зачёт", "7", 20, 21, true}, L"Количество вопросов меньше количества правильных ответов"},
        {{L"Зачёт", "7", 20, 20, false}, L"Выберите предметы подготовки"},
    };
    DialogListExams list(nullptr);
    EXPECT_EQ(list.GetTitle(), L"Список экзаменов");
    // 600 pixels of the design font.
    EXPECT_EQ(list.GetSize().x, designsize::ScaledWidth(&list, 600));
    wxTEST_DIALOG(list.DoAdd(),
                  AnswerDialog<DialogAddEditExam>([&](DialogAddEditExam* dialog) {
                      EXPECT_EQ(dialog->GetTitle(), L"Новый экзамен");
                      EXPECT_EQ(Child<wxComboBox>(dialog, "ID_COMBOBOX1")->GetValue(), "10");
                      EXPECT_EQ(Child<wxComboBox>(dialog, "ID_COMBOBOX2")->GetSelection(), 0);
                      for (const Case& c : refused) {
                          Fill(dialog, c.entries);
                          EXPECT_EQ(ClickButton(dialog, wxID_OK), 0) << c.message;
                      }
                      Child<wxComboBox>(dialog, "ID_COMBOBOX2")->SetSelection(1);
                      Fill(dialog, {L"Зачёт О'Нила", "7", 20, 20, true});
                      return ClickButton(dialog, wxID_OK);
                  }),
                  ExpectMessage(refused[0].message), ExpectMessage(refused[1].message),
                  ExpectMessage(refused[2].message), ExpectMessage(refused[3].message),
                  ExpectMessage(refused[4].message), ExpectMessage(refused[5].message));

    Rows rows;
    CEngine::Get().Query("SELECT name, timeout, num_questions, num_q_ok, key_category, "
                         "arr_key_subj FROM exam ORDER BY key DESC LIMIT 1;",
                         rows);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(CEngine::FromUtf8(rows[0]["name"]), L"Зачёт О'Нила");
    EXPECT_EQ(rows[0]["timeout"], "7");
    EXPECT_EQ(rows[0]["num_questions"], "20");
    EXPECT_EQ(rows[0]["num_q_ok"], "20");
    EXPECT_EQ(rows[0]["key_category"], "2");
    EXPECT_EQ(rows[0]["arr_key_subj"], "1;2;");
    EXPECT_EQ(ListColumn(list, 0).back(), L"Обучение");
    EXPECT_EQ(ListColumn(list, 1).back(), L"Зачёт О'Нила");
}

// The time is checked on the whole number typed, not on its low 32 bits (which are 5, 120,
// 1 and 60 for the first four), and nothing is stored.
TEST_F(ExamEditorTest, TimeBeyondTheRangeOfIntIsRefused) {
    const char* typed[] = {"4294967301", "4294967416", "-4294967295", "1000000000060",
                           "99999999999999999999"};
    const std::string examsBefore = Value("SELECT count(*) FROM exam;");
    DialogListExams list(nullptr);
    for (const char* time : typed) {
        wxTEST_DIALOG(list.DoAdd(),
                      AnswerDialog<DialogAddEditExam>([&](DialogAddEditExam* dialog) {
                          Fill(dialog, {L"Зачёт", time, 10, 5, true});
                          EXPECT_EQ(ClickButton(dialog, wxID_OK), 0) << time;
                          return wxID_CANCEL;
                      }),
                      ExpectMessage(L"Неверное значение времени экзамена"));
    }
    EXPECT_EQ(Value("SELECT count(*) FROM exam;"), examsBefore);
}

TEST_F(ExamEditorTest, EditShowsTheStoredExamAndSavesIt) {
    CEngine::Get().Execute("UPDATE exam SET timeout = '5', arr_key_subj = '2;', "
                           "key_category = '99' WHERE key = '1';");
    DialogListExams list(nullptr);
    ASSERT_EQ(list.m_records.size(), 1u);
    EXPECT_EQ(list.m_records[0].arr_key_subj, std::vector<std::string>{"2"});
    // The category no longer exists: an empty cell.
    EXPECT_EQ(ListColumn(list, 0), std::vector<wxString>{""});
    SelectRow(list, 0);
    wxTEST_DIALOG(list.DoEdit(),
                  AnswerDialog<DialogAddEditExam>([](DialogAddEditExam* dialog) {
                      EXPECT_EQ(dialog->GetTitle(), L"Редактирование экзамена");
                      EXPECT_EQ(Child<wxComboBox>(dialog, "ID_COMBOBOX1")->GetValue(), "05");
                      EXPECT_EQ(Child<wxComboBox>(dialog, "ID_COMBOBOX2")->GetSelection(), 0);
                      wxCheckListBox* subjects = Child<wxCheckListBox>(dialog, "ID_CHECKLISTBOX1");
                      EXPECT_FALSE(subjects->IsChecked(0));
                      EXPECT_TRUE(subjects->IsChecked(1));
                      EXPECT_EQ(Child<wxSpinCtrl>(dialog, "ID_SPINCTRL1")->GetValue(), 2);
                      return ClickButton(dialog, wxID_OK);
                  }));
    EXPECT_EQ(Value("SELECT timeout || '|' || key_category || '|' || arr_key_subj FROM exam;"),
              "5|1|2;");
    EXPECT_EQ(ListColumn(list, 0), std::vector<wxString>{L"Аттестация"});

    SelectRow(list, 0);
    wxTEST_DIALOG(list.DoDelete(), ExpectMessage(L"Вы уверены, что хотите удалить экзамен?", wxID_NO));
    EXPECT_EQ(Value("SELECT count(*) FROM exam;"), "1");
    wxTEST_DIALOG(list.DoDelete(), ExpectMessage(L"Вы уверены, что хотите удалить экзамен?", wxID_YES));
    EXPECT_EQ(Value("SELECT count(*) FROM exam WHERE flag_deleted = 0;"), "0");
    EXPECT_EQ(Value("SELECT count(*) FROM exam;"), "1");
    EXPECT_EQ(list.GetList()->GetItemCount(), 0);
}

TEST_F(ExamEditorTest, WithoutCategoriesTheEditorSaysSoAndIsNotShown) {
    CEngine::Get().Execute("UPDATE category SET flag_deleted = 1;");
    DialogAddEditExam editor(nullptr);
    int code = 0;
    wxTEST_DIALOG(code = editor.ShowModal(),
                  ExpectMessage(L"Сначала нужно создать категории тестов"));
    EXPECT_EQ(code, wxID_CANCEL);
}

}  // namespace
