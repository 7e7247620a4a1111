#include "AdminTestSupport.h"

#include "content/DialogAddEditQuestion.h"
#include "content/DialogListQuestions.h"
#include "content/zqScrolledPicture.h"
#include "testing/AnswerFormat.h"

#include <wx/checklst.h>
#include <wx/combobox.h>
#include <wx/filedlg.h>
#include <wx/image.h>

#include <fstream>

namespace {

using namespace testenv;

class QuestionEditorTest : public DatabaseTest {
protected:
    // A PNG picture padded with zero bytes to exactly `size` bytes (the bytes after the
    // image's end are ignored by the decoder).
    static fs::path MakePicture(const std::string& name, std::uintmax_t size) {
        const fs::path path = TempFolder() / name;
        wxImage image(12, 8);
        image.SetRGB(wxRect(0, 0, 12, 8), 200, 30, 30);
        EXPECT_TRUE(image.SaveFile(wxString(path.string()), wxBITMAP_TYPE_PNG));
        EXPECT_LT(fs::file_size(path), size);
        fs::resize_file(path, size);
        return path;
    }
    static std::string FileHex(const fs::path& path) {
        return CEngine::ReadFileAsHex(wxString(path.string()));
    }
};

zqListCtrlProportion* Answers(DialogAddEditQuestion* dialog) {
    return Child<zqListCtrlProportion>(dialog, "ID_LISTCTRL_ANS");
}

void SelectAnswer(DialogAddEditQuestion* dialog, long row) {
    Answers(dialog)->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

std::vector<wxString> AnswerColumn(DialogAddEditQuestion* dialog, int column) {
    std::vector<wxString> texts;
    for (long row = 0; row < Answers(dialog)->GetItemCount(); ++row)
        texts.push_back(Answers(dialog)->GetCellText(row, column));
    return texts;
}

TEST_F(QuestionEditorTest, NewQuestionIsValidatedInOrderAndStoresItsAnswersText) {
    DialogListQuestions list(nullptr);
    EXPECT_EQ(list.GetTitle(), L"Список вопросов");
    ASSERT_EQ(list.GetList()->GetItemCount(), 2);
    const auto answer = [](const wxString& text) {
        return TypeInTextEntry(L"Новый ответ", L"Введите текст ответа", "", text);
    };
    wxTEST_DIALOG(
        list.DoAdd(),
        AnswerDialog<DialogAddEditQuestion>([](DialogAddEditQuestion* dialog) {
            EXPECT_EQ(dialog->GetTitle(), L"Новый вопрос");
            EXPECT_EQ(Child<wxComboBox>(dialog, "ID_COMBOBOX1")->GetSelection(), 0);
            ClickNamed(dialog, "ID_BUTTON2");  // one answer, "a"
            EXPECT_EQ(ClickButton(dialog, wxID_OK), 0);  // no text yet
            Child<wxTextCtrl>(dialog, "ID_TEXTCTRL1")->SetValue(L"Вопрос О'Нила?");
            EXPECT_EQ(ClickButton(dialog, wxID_OK), 0);  // one answer
            ClickNamed(dialog, "ID_BUTTON2");  // "b"
            ClickNamed(dialog, "ID_BUTTON2");  // empty: nothing added
            EXPECT_EQ(AnswerColumn(dialog, 1), (std::vector<wxString>{L"a", L"b'"}));
            EXPECT_EQ(ClickButton(dialog, wxID_OK), 0);  // none marked right
            // Marking the second and then the first leaves only the first marked.
            SelectAnswer(dialog, 1);
            ClickNamed(dialog, "ID_BUTTON6");
            SelectAnswer(dialog, 0);
            ClickNamed(dialog, "ID_BUTTON6");
            EXPECT_EQ(AnswerColumn(dialog, 0), (std::vector<wxString>{L"Да", ""}));
            EXPECT_EQ(ClickButton(dialog, wxID_OK), 0);  // no category
            Child<wxCheckListBox>(dialog, "ID_CHECKLISTBOX1")->Check(1);
            Child<wxComboBox>(dialog, "ID_COMBOBOX1")->SetSelection(1);
            Child<wxTextCtrl>(dialog, "ID_TEXTCTRL2")->SetValue(L"Теория д'Арка");
            return ClickButton(dialog, wxID_OK);
        }),
        answer(L"a"), ExpectMessage(L"Введите текст вопроса"),
        ExpectMessage(L"Ответов должно быть как минимум два"), answer(L"b'"), answer(""),
        ExpectMessage(L"Укажите правилный ответ"), ExpectMessage(L"Выберите категории тестов"));

    Rows rows;
    CEngine::Get().Query("SELECT body, body_theory, body_ans, arr_key_category, key_subj, "
                         "picture FROM question ORDER BY key DESC LIMIT 1;",
                         rows);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(CEngine::FromUtf8(rows[0]["body"]), L"Вопрос О'Нила?");
    EXPECT_EQ(CEngine::FromUtf8(rows[0]["body_theory"]), L"Теория д'Арка");
    EXPECT_EQ(rows[0]["body_ans"], "$zqBeginAnswer$1a$zqBeginAnswer$0b'");
    EXPECT_EQ(rows[0]["arr_key_category"], "2;");
    EXPECT_EQ(rows[0]["key_subj"], "2");
    EXPECT_EQ(rows[0]["picture"], "");
    ASSERT_EQ(list.GetList()->GetItemCount(), 3);
    EXPECT_EQ(list.GetList()->GetCellText(2, 0), L"Пожарная безопасность");
    EXPECT_EQ(list.GetList()->GetCellText(2, 1), L"Обучение");
    EXPECT_EQ(list.GetList()->GetCellText(2, 2), L"Вопрос О'Нила?");
}

TEST_F(QuestionEditorTest, ListShowsThemeCategoriesAndText) {
    CEngine& engine = CEngine::Get();
    // Names in category key order whatever the stored order; deleted categories still
    // named; unknown keys and a missing theme left empty.
    engine.Execute("UPDATE question SET arr_key_category = '2;1;', key_subj = '77' WHERE key = '1';");
    engine.Execute("UPDATE category SET flag_deleted = 1 WHERE key = '2';");
    engine.Execute("INSERT INTO question(body, arr_key_category, key_subj) VALUES('x', '', '1');");
    engine.Execute("INSERT INTO question(body, arr_key_category, key_subj, flag_deleted) "
                   "VALUES('deleted', '1;', '1', 1);");
    DialogListQuestions list(nullptr);
    EXPECT_EQ(ListColumn(list, 0), (std::vector<wxString>{"", L"Пожарная безопасность", L"Первая помощь"}));
    EXPECT_EQ(ListColumn(list, 1), (std::vector<wxString>{L"Аттестация,Обучение", L"Аттестация", ""}));
    EXPECT_EQ(ListColumn(list, 2).back(), "x");
    ASSERT_EQ(list.m_records.size(), 3u);
    // What the editor of the first row gets: the whole question as stored.
    QuestionRecord first;
    ASSERT_TRUE(questionlist::LoadQuestion(engine, list.m_records.Key(0), first));
    EXPECT_TRUE(first.picture.empty());
    EXPECT_EQ(first.answers.size(), 3u);
    EXPECT_EQ(first.answerState, -1);
    EXPECT_EQ(first.subj_name, "");
    EXPECT_EQ(first.categoryNames, L"Аттестация,Обучение");
}

// The list holds only the texts it shows; the editor reads the question as it is stored
// when it opens, and a question gone since the list was read is not edited.
TEST_F(QuestionEditorTest, TheEditorGetsTheStoredQuestionAndAGoneOneIsNotEdited) {
    CEngine& engine = CEngine::Get();
    engine.Execute("INSERT INTO question(body, body_ans, arr_key_category, key_subj) VALUES("
                   "'second', '$zqBeginAnswer$1a$zqBeginAnswer$0b', '1;', '1');");
    DialogListQuestions list(nullptr);
    const long rows = list.GetList()->GetItemCount();
    ASSERT_GE(rows, 2);
    engine.Execute(wxString::FromUTF8("UPDATE question SET body = 'changed' WHERE key = '" +
                                      list.m_records.Key(0) + "';"));
    SelectRow(list, 0);
    wxTEST_DIALOG(list.DoEdit(),
                  AnswerDialog<DialogAddEditQuestion>([](DialogAddEditQuestion* dialog) {
                      EXPECT_EQ(Child<wxTextCtrl>(dialog, "ID_TEXTCTRL1")->GetValue(), "changed");
                      return ClickButton(dialog, wxID_CANCEL);
                  }));

    const std::string gone = list.m_records.Key(rows - 1);
    engine.Execute(wxString::FromUTF8("DELETE FROM question WHERE key = '" + gone + "';"));
    SelectRow(list, rows - 1);
    list.DoEdit();  // no editor: the list is read again instead
    EXPECT_EQ(list.GetList()->GetItemCount(), rows - 1);
    for (std::size_t row = 0; row < list.m_records.size(); ++row)
        EXPECT_NE(list.m_records.Key(row), gone);
}

// Questions of one theme or one category list share their names in the list; questions
// of other themes and lists in between keep their own, and a missing theme or list is empty.
TEST_F(QuestionEditorTest, SharedThemeAndCategoryNamesStayWithTheirQuestions) {
    CEngine& engine = CEngine::Get();
    engine.Execute("DELETE FROM question;");
    engine.Execute("INSERT INTO question(body, arr_key_category, key_subj) VALUES "
                   "('a', '1;', '1'), ('b', '2;1;', '2'), ('c', '1;', '1'), ('d', NULL, NULL), "
                   "('e', '2;1;', '2'), ('f', '', '77');");
    DialogListQuestions list(nullptr);
    EXPECT_EQ(ListColumn(list, 2), (std::vector<wxString>{"a", "b", "c", "d", "e", "f"}));
    const wxString first = list.GetList()->GetCellText(0, 0);
    const wxString second = list.GetList()->GetCellText(1, 0);
    EXPECT_FALSE(first.empty());
    EXPECT_FALSE(second.empty());
    EXPECT_NE(first, second);
    EXPECT_EQ(ListColumn(list, 0), (std::vector<wxString>{first, second, first, "", second, ""}));
    const wxString one = list.GetList()->GetCellText(0, 1);
    const wxString both = list.GetList()->GetCellText(1, 1);
    EXPECT_FALSE(one.empty());
    EXPECT_TRUE(both.StartsWith(one + ","));
    EXPECT_EQ(ListColumn(list, 1), (std::vector<wxString>{one, both, one, "", both, ""}));
}

// Texts are kept in blocks of about a megabyte: texts that fill a block, one larger than
// a block and short ones after them each come back whole and in their rows.
TEST_F(QuestionEditorTest, LongTextsComeBackWholeAcrossTextBlocks) {
    CEngine& engine = CEngine::Get();
    engine.Execute("DELETE FROM question;");
    const std::vector<std::size_t> lengths = {700000, 700000, 1500000, 10, 400000, 650000, 0, 3};
    std::vector<std::string> bodies;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        bodies.push_back(std::string(lengths[i], static_cast<char>('a' + i)));
        engine.Execute("INSERT INTO question(body, arr_key_category, key_subj) VALUES ('" +
                       wxString(bodies.back()) + "', '1;', '1');");
    }
    const questionlist::QuestionRows rows = questionlist::Load(engine);
    ASSERT_EQ(rows.size(), bodies.size());
    for (std::size_t i = 0; i < bodies.size(); ++i)
        EXPECT_TRUE(rows.Body(i).utf8_string() == bodies[i]) << "row " << i;
}

TEST_F(QuestionEditorTest, EditingKeepsThePlaceInALongListAndDropsDeadCategories) {
    CEngine& engine = CEngine::Get();
    engine.Execute("BEGIN;");
    for (int i = 0; i < 60; ++i)
        engine.Execute(wxString::Format(
            "INSERT INTO question(body, body_ans, arr_key_category, key_subj) VALUES('Q%d', "
            "'$zqBeginAnswer$0no$zqBeginAnswer$1yes', '1;2;', '1');",
            i));
    engine.Execute("END;");
    engine.Execute("UPDATE category SET flag_deleted = 1 WHERE key = '2';");
    DialogListQuestions list(nullptr);
    const long row = 41;  // "Q39"
    ASSERT_EQ(list.GetList()->GetCellText(row, 2), "Q39");
    SelectRow(list, row);
    wxTEST_DIALOG(list.DoEdit(),
                  AnswerDialog<DialogAddEditQuestion>([](DialogAddEditQuestion* dialog) {
                      EXPECT_EQ(dialog->GetTitle(), L"Редактирование вопроса");
                      EXPECT_EQ(AnswerColumn(dialog, 0), (std::vector<wxString>{"", L"Да"}));
                      EXPECT_EQ(AnswerColumn(dialog, 1), (std::vector<wxString>{"no", "yes"}));
                      wxCheckListBox* categories = Child<wxCheckListBox>(dialog, "ID_CHECKLISTBOX1");
                      EXPECT_EQ(categories->GetCount(), 1u);
                      EXPECT_TRUE(categories->IsChecked(0));
                      SelectAnswer(dialog, 1);
                      ClickNamed(dialog, "ID_BUTTON1");  // edit "yes"
                      Child<wxTextCtrl>(dialog, "ID_TEXTCTRL1")->AppendText(" (edited)");
                      return ClickButton(dialog, wxID_OK);
                  }),
                  TypeInTextEntry(L"Редактировать ответ", L"Введите текст ответа", "yes",
                                  L"да'"));
    EXPECT_EQ(Value("SELECT body || '|' || body_ans || '|' || arr_key_category FROM question "
                    "WHERE body LIKE 'Q39%';"),
              "Q39 (edited)|$zqBeginAnswer$0no$zqBeginAnswer$1да'|1;");
    EXPECT_EQ(list.GetList()->GetFirstSelected(), row);
    EXPECT_EQ(list.GetList()->GetItemState(row, wxLIST_STATE_FOCUSED), wxLIST_STATE_FOCUSED);
    EXPECT_EQ(list.GetList()->GetCellText(row, 2), "Q39 (edited)");

    wxTEST_DIALOG(list.DoDelete(), ExpectMessage(L"Вы уверены, что хотите удалить вопорс?", wxID_NO));
    EXPECT_EQ(list.GetList()->GetItemCount(), 62);
    wxTEST_DIALOG(list.DoDelete(), ExpectMessage(L"Вы уверены, что хотите удалить вопорс?", wxID_YES));
    EXPECT_EQ(list.GetList()->GetItemCount(), 61);
    EXPECT_EQ(Value("SELECT count(*) FROM question WHERE body LIKE 'Q39%' AND flag_deleted = 0;"), "0");
    // The highlight does not move on to the next question: a second "Удалить" does nothing.
    EXPECT_EQ(list.GetList()->GetFirstSelected(), -1);
    list.DoDelete();
    EXPECT_EQ(list.GetList()->GetItemCount(), 61);
    EXPECT_EQ(Value("SELECT count(*) FROM question WHERE body = 'Q40' AND flag_deleted = 0;"), "1");
}

// The list is virtual: its selection belongs to a row number, not to a question.
TEST_F(QuestionEditorTest, NothingIsSelectedAfterAReloadAndAnEditSelectsTheEditedQuestion) {
    CEngine& engine = CEngine::Get();
    for (int i = 0; i < 5; ++i)
        engine.Execute(wxString::Format(
            "INSERT INTO question(body, body_ans, arr_key_category, key_subj) VALUES('Q%d', "
            "'$zqBeginAnswer$0no$zqBeginAnswer$1yes', '1;', '1');",
            i));
    DialogListQuestions list(nullptr);
    SelectRow(list, 3);
    list.DoReload();
    EXPECT_EQ(list.GetList()->GetFirstSelected(), -1);

    // A question before the edited one goes while the editor is open (as a server's
    // deletion would): the edited question, now one row up, is the one selected.
    SelectRow(list, 4);
    ASSERT_EQ(list.GetList()->GetCellText(4, 2), "Q2");
    wxTEST_DIALOG(list.DoEdit(),
                  AnswerDialog<DialogAddEditQuestion>([&](DialogAddEditQuestion* dialog) {
                      engine.Execute("DELETE FROM question WHERE body = 'Q0';");
                      Child<wxTextCtrl>(dialog, "ID_TEXTCTRL1")->SetValue("Q2 edited");
                      return ClickButton(dialog, wxID_OK);
                  }));
    const long selected = list.GetList()->GetFirstSelected();
    ASSERT_EQ(selected, 3);
    EXPECT_EQ(list.GetList()->GetCellText(selected, 2), "Q2 edited");
    EXPECT_EQ(list.GetList()->GetSelectedItemCount(), 1);
}

TEST_F(QuestionEditorTest, PictureUpTo102400BytesIsTakenAndStored) {
    const fs::path fits = MakePicture("fits.png", 102400);
    const fs::path tooLarge = MakePicture("large.png", 102401);
    const fs::path notImage = TempFolder() / "notes.png";
    std::ofstream(notImage) << "not a picture";

    DialogListQuestions list(nullptr);
    SelectRow(list, 0);
    wxTEST_DIALOG(
        list.DoEdit(),
        AnswerDialog<DialogAddEditQuestion>([&](DialogAddEditQuestion* dialog) {
            zqScrolledPicture* picture = Child<zqScrolledPicture>(dialog, "zq canvas");
            EXPECT_FALSE(picture->GetImage().IsOk());
            ClickNamed(dialog, "ID_BUTTON7");
            EXPECT_TRUE(picture->GetImage().IsOk());
            EXPECT_EQ(picture->GetImage().GetWidth(), 12);
            EXPECT_EQ(dialog->m_record.picture, FileHex(fits));
            ClickNamed(dialog, "ID_BUTTON7");  // too large: the picture stays
            ClickNamed(dialog, "ID_BUTTON7");  // not an image: the picture stays
            EXPECT_EQ(dialog->m_record.picture, FileHex(fits));
            EXPECT_TRUE(picture->GetImage().IsOk());
            return ClickButton(dialog, wxID_OK);
        }),
        wxExpectModal<wxFileDialog>(wxString(fits.string())),
        wxExpectModal<wxFileDialog>(wxString(tooLarge.string())),
        ExpectMessage(L"Размер файла не должен превышать 100 килобайт"),
        wxExpectModal<wxFileDialog>(wxString(notImage.string())),
        ExpectMessage(L"Нефозможно открыть файл"));
    const std::string stored = Value("SELECT picture FROM question WHERE key = '1';");
    EXPECT_EQ(stored.size(), 204800u);
    EXPECT_EQ(stored, FileHex(fits));

    // Opened again, the stored picture is shown; cleared, nothing is stored.
    SelectRow(list, 0);
    wxTEST_DIALOG(list.DoEdit(),
                  AnswerDialog<DialogAddEditQuestion>([](DialogAddEditQuestion* dialog) {
                      zqScrolledPicture* picture = Child<zqScrolledPicture>(dialog, "zq canvas");
                      EXPECT_TRUE(picture->GetImage().IsOk());
                      ClickNamed(dialog, "ID_BUTTON8");
                      EXPECT_FALSE(picture->GetImage().IsOk());
                      EXPECT_TRUE(dialog->m_record.picture.empty());
                      return ClickButton(dialog, wxID_OK);
                  }));
    EXPECT_EQ(Value("SELECT picture FROM question WHERE key = '1';"), "");
}

TEST_F(QuestionEditorTest, WithoutCategoriesOrThemesTheEditorIsNotShown) {
    struct Case {
        const char* statement;
        const wchar_t* message;
    };
    const Case cases[] = {
        {"UPDATE subject SET flag_deleted = 1;", L"Сначала нужно создать темы вопросов"},
        {"UPDATE category SET flag_deleted = 1;", L"Сначала нужно создать категории тестов"},
    };
    for (const Case& c : cases) {
        CEngine::Get().Execute(c.statement);
        DialogAddEditQuestion editor(nullptr);
        int code = 0;
        wxTEST_DIALOG(code = editor.ShowModal(), ExpectMessage(c.message));
        EXPECT_EQ(code, wxID_CANCEL);
    }
}

TEST_F(QuestionEditorTest, EditingAQuestionOfADeadThemeStoresTheFirstThemeAndKeepsApostrophes) {
    CEngine::Get().Execute(L"UPDATE question SET key_subj = '2', body = 'Знак ''Выход''' WHERE key = '1';");
    CEngine::Get().Execute("UPDATE subject SET flag_deleted = 1 WHERE key = '2';");
    DialogListQuestions list(nullptr);
    SelectRow(list, 0);
    wxTEST_DIALOG(list.DoEdit(),
                  AnswerDialog<DialogAddEditQuestion>([](DialogAddEditQuestion* dialog) {
                      wxComboBox* themes = Child<wxComboBox>(dialog, "ID_COMBOBOX1");
                      EXPECT_EQ(themes->GetCount(), 1u);
                      EXPECT_EQ(themes->GetSelection(), 0);
                      EXPECT_EQ(Child<wxTextCtrl>(dialog, "ID_TEXTCTRL1")->GetValue(),
                                L"Знак 'Выход'");
                      return ClickButton(dialog, wxID_OK);
                  }));
    EXPECT_EQ(Value("SELECT key_subj || '|' || body FROM question WHERE key = '1';"),
              "1|Знак 'Выход'");
}

// Texts that are not valid UTF-8 (as a server may send them) lose only their bad bytes on
// screen, and an edit of such a question is stored: the toolkit's conversion made the whole
// statement empty, which "succeeded" and dropped the edit.
TEST_F(QuestionEditorTest, TextsThatAreNotUtf8KeepTheRestAndTheirEditsAreStored) {
    CEngine::Get().ExecuteUtf8(
        "UPDATE question SET body = CAST(X'D092D0BED0BFD180D0BED181FF' AS TEXT), "
        "body_ans = CAST(X'247A71426567696E416E737765722431D094D0B0FE247A71426567696E416E7377"
        "65722430D09DD0B5D182' AS TEXT), picture = CAST(X'414243FF' AS TEXT) WHERE key = '1';");
    DialogListQuestions list(nullptr);
    EXPECT_EQ(list.GetList()->GetCellText(0, 2), L"Вопрос\uFFFD");
    SelectRow(list, 0);
    wxTEST_DIALOG(list.DoEdit(),
                  AnswerDialog<DialogAddEditQuestion>([](DialogAddEditQuestion* dialog) {
                      wxTextCtrl* body = Child<wxTextCtrl>(dialog, "ID_TEXTCTRL1");
                      EXPECT_EQ(body->GetValue(), L"Вопрос\uFFFD");
                      EXPECT_EQ(AnswerColumn(dialog, 1),
                                (std::vector<wxString>{L"Да\uFFFD", L"Нет"}));
                      body->SetValue(L"Вопрос исправлен");
                      return ClickButton(dialog, wxID_OK);
                  }));
    EXPECT_EQ(Value("SELECT body FROM question WHERE key = '1';"), "Вопрос исправлен");
    // The picture text was not touched by the editor and is stored as it was.
    EXPECT_EQ(Value("SELECT hex(picture) FROM question WHERE key = '1';"), "414243FF");
}

}  // namespace
