#include "AdminTestSupport.h"

#include "content/DialogListCategory.h"
#include "content/DialogListSubjects.h"

#include <wx/button.h>

#include <functional>
#include <memory>

namespace {

using namespace testenv;

class ContentListsTest : public DatabaseTest {};

// The two lists of names differ only in their table and texts.
struct NameList {
    const char* table;
    std::function<std::unique_ptr<DialogTemplateList>()> open;
    const wchar_t* title;
    const wchar_t* addCaption;
    const wchar_t* editCaption;
    const wchar_t* message;
    const wchar_t* deleteQuestion;
    std::vector<wxString> names;  // as supplied
};

std::vector<NameList> NameLists() {
    return {
        {"category", [] { return std::make_unique<DialogListCategory>(nullptr); },
         L"Категории тестов", L"Новая категория", L"Редактировать категорию",
         L"Введите название категории", L"Вы уверены, что хотите удалить категорию?",
         {L"Аттестация", L"Обучение"}},
        {"subject", [] { return std::make_unique<DialogListSubjects>(nullptr); },
         L"Темы вопросов", L"Новая тема", L"Редактировать тему", L"Введите название темы",
         L"Вы уверены, что хотите удалить тему?", {L"Первая помощь", L"Пожарная безопасность"}},
    };
}

TEST_F(ContentListsTest, NamesAreAddedRenamedAndDeletedWithApostrophes) {
    for (const NameList& kind : NameLists()) {
        SCOPED_TRACE(kind.table);
        const wxString table = kind.table;
        auto stored = [&] {
            return Column("SELECT name FROM " + table + " WHERE flag_deleted = 0 ORDER BY key;");
        };
        std::unique_ptr<DialogTemplateList> list = kind.open();
        EXPECT_EQ(list->GetTitle(), kind.title);
        EXPECT_EQ(ListColumn(*list, 0), kind.names);

        // Cancelled or empty: nothing changes.
        wxTEST_DIALOG(list->DoAdd(), TypeInTextEntry(kind.addCaption, kind.message, "", L"x", false));
        wxTEST_DIALOG(list->DoAdd(), TypeInTextEntry(kind.addCaption, kind.message, "", ""));
        EXPECT_EQ(stored().size(), 2u);

        wxTEST_DIALOG(list->DoAdd(),
                      TypeInTextEntry(kind.addCaption, kind.message, "", L" О'Нил "));
        EXPECT_EQ(CEngine::FromUtf8(stored().back()), L" О'Нил ");
        EXPECT_EQ(ListColumn(*list, 0).back(), L" О'Нил ");

        SelectRow(*list, 2);
        wxTEST_DIALOG(list->DoEdit(), TypeInTextEntry(kind.editCaption, kind.message, L" О'Нил ",
                                                      L"Д'Артаньян"));
        EXPECT_EQ(CEngine::FromUtf8(stored().back()), L"Д'Артаньян");
        EXPECT_EQ(ListColumn(*list, 0).size(), 3u);

        SelectRow(*list, 2);
        wxTEST_DIALOG(list->DoDelete(), ExpectMessage(kind.deleteQuestion, wxID_NO));
        EXPECT_EQ(stored().size(), 3u);
        EXPECT_EQ(ListColumn(*list, 0).size(), 3u);
        wxTEST_DIALOG(list->DoDelete(), ExpectMessage(kind.deleteQuestion, wxID_YES));
        EXPECT_EQ(stored().size(), 2u);
        EXPECT_EQ(ListColumn(*list, 0), kind.names);
        // Kept in the table, flagged, so that the deletion reaches the server.
        EXPECT_EQ(Value("SELECT count(*) FROM " + table + ";"), "3");
        EXPECT_EQ(Value("SELECT flag_deleted FROM " + table + " ORDER BY key DESC LIMIT 1;"), "1");

        // Nothing selected: edit and delete do nothing and show nothing.
        list->GetList()->SetItemState(0, 0, wxLIST_STATE_SELECTED);
        list->DoEdit();
        list->DoDelete();
    }
}

// A statement cut short by its 512-byte buffer could mean something else: with a name of
// this length the cut UPDATE ends in "WHERE key" and would rename every category. The name
// field no longer takes such a name, so the engine's own refusal is tested directly.
TEST_F(ContentListsTest, NameTooLongForItsStatementIsReportedAndNothingStored) {
    const char kStatement[] = "UPDATE category SET name = '%s' WHERE key = '%s';";
    const std::string prefix = "UPDATE category SET name = '";
    const std::string name(511 - prefix.size() - std::string("' WHERE key").size(), 'a');
    const std::string cut = prefix + name + "' WHERE key";
    ASSERT_EQ(cut.size(), 511u);

    CEngine& engine = CEngine::Get();
    int rc = 0;
    wxTEST_DIALOG(rc = engine.ExecuteFormatted(512, kStatement, name.c_str(), "2"),
                  ExpectMessage("Error sqlite3_exec"), ExpectMessage(wxString(cut)));
    EXPECT_NE(rc, 0);
    EXPECT_EQ(Column("SELECT name FROM category ORDER BY key;"),
              (std::vector<std::string>{"Аттестация", "Обучение"}));

    // The longest name whose statement fits the 511 bytes is stored; one byte more is not.
    const std::string suffix = "' WHERE key = '2';";
    const std::string longest(511 - prefix.size() - suffix.size(), 'b');
    wxTEST_DIALOG(rc = engine.ExecuteFormatted(512, kStatement, (longest + "b").c_str(), "2"),
                  ExpectMessage("Error sqlite3_exec"),
                  ExpectMessage(wxString(prefix + longest + "b" + suffix).RemoveLast()));
    EXPECT_NE(rc, 0);
    EXPECT_EQ(engine.ExecuteFormatted(512, kStatement, longest.c_str(), "2"), 0);
    EXPECT_EQ(Value("SELECT name FROM category WHERE key = '2';"), longest);
    EXPECT_EQ(Value("SELECT name FROM category WHERE key = '1';"), "Аттестация");
}

// Cut inside a two-byte letter, the statement is shown up to its last whole letter (the
// toolkit's converter turned the whole message into an empty one).
TEST_F(ContentListsTest, StatementCutInsideALetterIsShownUpToTheLastWholeOne) {
    const std::string prefix = "UPDATE category SET name = '";
    std::string name;
    for (int i = 0; i < 300; ++i)
        name += "Я";
    const std::size_t wholeLetters = (511 - prefix.size()) / 2;
    ASSERT_EQ((511 - prefix.size()) % 2, 1u) << "the cut must fall inside a letter";
    std::string shown = prefix;
    for (std::size_t i = 0; i < wholeLetters; ++i)
        shown += "Я";
    wxTEST_DIALOG(CEngine::Get().ExecuteFormatted(
                      512, "UPDATE category SET name = '%s' WHERE key = '%s';", name.c_str(), "2"),
                  ExpectMessage("Error sqlite3_exec"), ExpectMessage(CEngine::FromUtf8(shown)));
    EXPECT_EQ(Value("SELECT name FROM category WHERE key = '2';"), "Обучение");
}

// The name fields take only as many characters as always fit the 512-byte statements, even
// when every character is as long as UTF-8 allows or is an apostrophe that gets doubled.
TEST_F(ContentListsTest, NameFieldsTakeOnlyWhatFitsTheirStatements) {
    const std::vector<wxString> widest = {
        wxString(150, wxUniChar(0x1D11E)),  // four bytes each
        wxString(150, '\''),               // doubled in the statement
        wxString(L"Я'") + wxString(149, wxUniChar(0x1F692)),
    };
    for (const NameList& kind : NameLists()) {
        SCOPED_TRACE(kind.table);
        const wxString table = kind.table;
        std::unique_ptr<DialogTemplateList> list = kind.open();
        for (const wxString& typed : widest) {
            wxTEST_DIALOG(list->DoAdd(),
                          AnswerDialog<zqTextEntryDialog>([&](zqTextEntryDialog* dialog) {
                              wxTextCtrl* entry = Child<wxTextCtrl>(dialog, "ID_TEXTCTRL1");
                              for (const wxUniChar c : typed)  // typed one by one
                                  entry->AppendText(wxString(c));
                              EXPECT_EQ(entry->GetValue().length(), 100u);
                              return ClickButton(dialog, wxID_OK);
                          }));
            EXPECT_EQ(CEngine::FromUtf8(Value("SELECT name FROM " + table +
                                              " ORDER BY key DESC LIMIT 1;")),
                      typed.Left(100));
            // Renamed with the same width, by the longest key a row can have.
            CEngine::Get().Execute("UPDATE " + table + " SET key = 9223372036854775807 WHERE key = "
                                   "(SELECT max(key) FROM " + table + ");");
            list->DoReload();
            SelectRow(*list, list->GetList()->GetItemCount() - 1);
            wxTEST_DIALOG(list->DoEdit(),
                          AnswerDialog<zqTextEntryDialog>([&](zqTextEntryDialog* dialog) {
                              wxTextCtrl* entry = Child<wxTextCtrl>(dialog, "ID_TEXTCTRL1");
                              entry->Clear();
                              for (const wxUniChar c : typed + typed)
                                  entry->AppendText(wxString(c));
                              return ClickButton(dialog, wxID_OK);
                          }));
            EXPECT_EQ(Value("SELECT count(*) FROM " + table + " WHERE key = 9223372036854775807 "
                            "AND name = '" + CEngine::SqlEscape(typed.Left(100)) + "';"),
                      "1");
            // Removed for good (not kept as a flagged row): no later row could get a key.
            CEngine::Get().Execute("REPLACE INTO sett(param, value) VALUES('trg', 'off');");
            CEngine::Get().Execute("DELETE FROM " + table + " WHERE key = 9223372036854775807;");
            CEngine::Get().Execute("REPLACE INTO sett(param, value) VALUES('trg', 'on');");
            list->DoReload();
        }
    }
}

TEST_F(ContentListsTest, ThemeCountIncludesQuestionsFlaggedAsDeleted) {
    CEngine::Get().Execute("UPDATE question SET flag_deleted = 1 WHERE key_subj = '1';");
    DialogListSubjects list(nullptr);
    EXPECT_EQ(ListColumn(list, 1), (std::vector<wxString>{"1", "1"}));
    CEngine::Get().Execute("INSERT INTO question(body, key_subj) VALUES('x', '2');");
    list.DoReload();
    EXPECT_EQ(ListColumn(list, 1), (std::vector<wxString>{"1", "2"}));
}

TEST_F(ContentListsTest, TemplateListHasItsButtonsPlaceholdersAndEndings) {
    DialogTemplateList list(nullptr);
    const char* buttons[] = {"ID_BUTTON_RELOAD", "ID_BUTTON_ADD", "ID_BUTTON_DELETE",
                             "ID_BUTTON_EDIT", "wxID_CANCEL", "ID_BUTTON_OK"};
    const wchar_t* labels[] = {L"Обновить", L"Добавить", L"Удалить", L"Редактировать",
                               L"Отмена", L"OK"};
    for (std::size_t i = 0; i < 6; ++i) {
        wxButton* button = Child<wxButton>(&list, buttons[i]);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->GetLabel(), labels[i]);
        EXPECT_TRUE(button->IsShown());
    }
    EXPECT_NE(Child<wxWindow>(&list, "ID_LISTCTRL_MAIN"), nullptr);
    // Escape presses OK.
    EXPECT_EQ(list.GetEscapeId(), Child<wxButton>(&list, "ID_BUTTON_OK")->GetId());

    wxTEST_DIALOG(ClickNamed(&list, "ID_BUTTON_RELOAD"),
                  ExpectMessage("Reload button clicked", wxID_OK, ""));
    wxTEST_DIALOG(ClickNamed(&list, "ID_BUTTON_ADD"),
                  ExpectMessage("Add button clicked", wxID_OK, ""));
    wxTEST_DIALOG(ClickNamed(&list, "ID_BUTTON_DELETE"),
                  ExpectMessage("Delete button clicked", wxID_OK, ""));
    wxTEST_DIALOG(ClickNamed(&list, "ID_BUTTON_EDIT"),
                  ExpectMessage("Edit button clicked", wxID_OK, ""));

    list.HideButtons("Cancel, Add");
    EXPECT_FALSE(Child<wxButton>(&list, "wxID_CANCEL")->IsShown());
    EXPECT_FALSE(Child<wxButton>(&list, "ID_BUTTON_ADD")->IsShown());
    EXPECT_TRUE(Child<wxButton>(&list, "ID_BUTTON_EDIT")->IsShown());

    // The close box still ends the dialog through cancel; OK through OK.
    list.CallAfter([&list] { list.Close(); });
    EXPECT_EQ(list.ShowModal(), wxID_CANCEL);
    list.CallAfter([&list] { ClickNamed(&list, "ID_BUTTON_OK"); });
    EXPECT_EQ(list.ShowModal(), wxID_OK);
}

TEST_F(ContentListsTest, DoubleClickInTheListEditsTheSelectedRow) {
    DialogListCategory list(nullptr);
    SelectRow(list, 0);
    wxMouseEvent click(wxEVT_LEFT_DCLICK);
    click.SetPosition(wxPoint(5, 200));  // below the rows
    click.SetEventObject(list.GetList()->GetRowsWindow());
    wxTEST_DIALOG(list.GetList()->GetRowsWindow()->ProcessWindowEvent(click),
                  TypeInTextEntry(L"Редактировать категорию", L"Введите название категории",
                                  L"Аттестация", L"Аттестация 2"));
    EXPECT_EQ(Value("SELECT name FROM category WHERE key = '1';"), "Аттестация 2");
}

}  // namespace
