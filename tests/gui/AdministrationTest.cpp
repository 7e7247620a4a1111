#include "AdminTestSupport.h"

#include "access/DialogAddEditOperator.h"
#include "access/DialogListOperators.h"
#include "access/DialogSelectOperator.h"
#include "access/PasswordHash.h"
#include "app/DialogSplash.h"
#include "app/MenuIds.h"
#include "app/rovaxFrame.h"
#include "content/DialogAddEditBook.h"
#include "content/DialogAddEditExam.h"
#include "content/DialogListBooks.h"
#include "content/DialogListCategory.h"
#include "content/DialogListExams.h"
#include "content/DialogListQuestions.h"
#include "content/DialogListSubjects.h"
#include "engine/TextUtil.h"

#include <wx/checklst.h>
#include <wx/combobox.h>
#include <wx/html/htmlwin.h>

#include <algorithm>

namespace {

using namespace testenv;

const wchar_t kModeOff[] = L"Режим администрирования не активирован";
const wchar_t kDenied[] = L"Данная операция не доступна - отказано в доступе";
const wchar_t kMainOnly[] = L"Данная операция доступна только для главного администратора";
const char kAllPermits[] =
    "edit_books;edit_category;edit_exam;edit_question;edit_subject;export_question;"
    "sett_network;view_exams;";

class AdministrationTest : public DatabaseTest {
protected:
    rovaxFrame* StartProgram() {
        CEngine::Get().CloseDatabase();  // the main window opens the data file itself
        rovaxFrame* frame = nullptr;
        wxTEST_DIALOG(frame = new rovaxFrame(nullptr, wxID_ANY),
                      wxExpectDismissableModal<DialogSplash>(wxID_CANCEL));
        return frame;
    }

    static void Command(rovaxFrame* frame, int id) {
        wxCommandEvent command(wxEVT_MENU, id);
        frame->ProcessWindowEvent(command);
    }

    static std::string AddOperator(const std::string& name, const std::string& permits,
                                   const std::string& passwordValue) {
        CEngine::Get().Execute(wxString::FromUTF8("INSERT INTO operator(name, permits, password) VALUES('" +
                                                  name + "', '" + permits + "', '" +
                                                  passwordValue + "');"));
        return Value("SELECT max(key) FROM operator;");
    }
};

// Chooses the operator by name, types the password and presses OK.
void LogIn(DialogSelectOperator* dialog, const wxString& name, const wxString& typed) {
    wxComboBox* operators = Child<wxComboBox>(dialog, "ID_COMBOBOX1");
    operators->SetSelection(operators->FindString(name));
    Child<wxTextCtrl>(dialog, "ID_TEXTCTRL1")->SetValue(typed);
    ClickButton(dialog, wxID_OK);
}

TEST_F(AdministrationTest, LoginRefusesAWrongPasswordThenAcceptsTheRightOne) {
    rovaxFrame* frame = StartProgram();
    wxTEST_DIALOG(Command(frame, ID_MENU_BEGIN_ADMIN),
                  AnswerDialog<DialogSelectOperator>([](DialogSelectOperator* dialog) {
                      EXPECT_EQ(dialog->GetTitle(), L"Авторизуйтесь, пожалуйста");
                      wxComboBox* operators = Child<wxComboBox>(dialog, "ID_COMBOBOX1");
                      EXPECT_EQ(operators->GetCount(), 1u);
                      EXPECT_EQ(operators->GetSelection(), 0);
                      LogIn(dialog, L"Администратор", "wrong");
                      EXPECT_FALSE(CEngine::Get().m_operator.isLoggedIn);
                      EXPECT_EQ(Child<wxTextCtrl>(dialog, "ID_TEXTCTRL1")->GetValue(), "wrong");
                      LogIn(dialog, L"Администратор", "admin");
                      return dialog->GetReturnCode();
                  }),
                  ExpectMessage(L"Вы ввели неверный пароль"));
    const OperatorRecord& op = CEngine::Get().m_operator;
    EXPECT_TRUE(op.isLoggedIn);
    EXPECT_TRUE(op.isMain);
    EXPECT_EQ(op.name, L"Администратор");
    EXPECT_EQ(op.permitText, kAllPermits);
    EXPECT_EQ(frame->GetTitle(), L"Режим администрирования - Администратор");

    // A cancelled second login changes nothing.
    wxTEST_DIALOG(Command(frame, ID_MENU_BEGIN_ADMIN),
                  wxExpectDismissableModal<DialogSelectOperator>(wxID_CANCEL));
    EXPECT_TRUE(CEngine::Get().m_operator.isLoggedIn);
    EXPECT_EQ(frame->GetTitle(), L"Режим администрирования - Администратор");
    frame->Destroy();
}

TEST_F(AdministrationTest, LegacyPlainPasswordLogsInAndIsHashedWhenTheOperatorIsSaved) {
    const std::string key = AddOperator("Петров", "edit_books;", "секрет");
    auto logIn = [](const wxString& typed) {
        DialogSelectOperator login(nullptr);
        int code = 0;
        wxTEST_DIALOG(code = login.ShowModal(),
                      AnswerDialog<DialogSelectOperator>([typed](DialogSelectOperator* dialog) {
                          LogIn(dialog, L"Петров", typed);
                          return dialog->GetReturnCode();
                      }));
        return code;
    };
    EXPECT_EQ(logIn(L"секрет"), wxID_OK);
    EXPECT_EQ(CEngine::Get().m_operator.permitList, std::vector<std::string>{"edit_books"});

    // Saved with an empty password: the same password, now hashed.
    {
        DialogListOperators list(nullptr);
        SelectRow(list, 1);
        wxTEST_DIALOG(list.DoEdit(),
                      AnswerDialog<DialogAddEditOperator>([](DialogAddEditOperator* dialog) {
                          EXPECT_EQ(dialog->GetTitle(), L"Редактирование оператора");
                          EXPECT_EQ(Child<wxTextCtrl>(dialog, "ID_TEXTCTRL2")->GetValue(), "");
                          return ClickButton(dialog, wxID_OK);
                      }));
    }
    const std::string stored = Value("SELECT password FROM operator WHERE key = '" + key + "';");
    EXPECT_TRUE(password::IsHashed(stored));
    EXPECT_TRUE(password::Verify(stored, "секрет"));
    CEngine::Get().m_operator = OperatorRecord();
    EXPECT_EQ(logIn(L"секрет"), wxID_OK);

    // Saved again with an empty password: the hash is kept as it is.
    {
        DialogListOperators list(nullptr);
        SelectRow(list, 1);
        wxTEST_DIALOG(list.DoEdit(),
                      AnswerDialog<DialogAddEditOperator>([](DialogAddEditOperator* dialog) {
                          return ClickButton(dialog, wxID_OK);
                      }));
    }
    EXPECT_EQ(Value("SELECT password FROM operator WHERE key = '" + key + "';"), stored);
}

// Every kind of stored value against every typed password, through the login dialog. Only
// a proved password logs in; a legacy plain one is hashed at its first successful login.
TEST_F(AdministrationTest, LoginTableOfStoredValuesAndTypedPasswords) {
    const std::string literalHash = "$argon2i$v=19$m=4096,t=3,p=1$c2FsdHNhbHQ$aGFzaGhhc2g";
    struct Case {
        const char* name;
        std::string storedSql;  // the password column as an SQL expression
        std::vector<std::string> accepted;
    };
    const std::vector<Case> cases = {
        // A main administrator pushed by a server arrives without a password (NULL).
        {"Без пароля (главный)", "NULL", {}},
        {"Без пароля", "NULL", {}},
        {"Пустой пароль", "''", {}},
        {"Хеш", text::SqlLiteral(password::Hash("секрет")), {"секрет"}},
        {"Строка хеша", text::SqlLiteral(literalHash), {}},
        {"Открытый", "'секрет'", {"секрет"}},
        // Not UTF-8: the toolkit's conversion made it empty, and the empty entry matched.
        {"Не UTF-8", "CAST(X'FFFE' AS TEXT)", {}},
    };
    CEngine& engine = CEngine::Get();
    for (const Case& c : cases)
        engine.ExecuteUtf8(std::string("INSERT INTO operator(flag_main, name, permits, password) "
                                       "VALUES(") +
                           (std::string(c.name).find("главный") != std::string::npos ? "1" : "0") +
                           ", " + text::SqlLiteral(c.name) + ", '', " + c.storedSql + ");");
    std::vector<wxString> messages;
    CEngine::SetMessageHandlerForTests([&](const wxString& message, const wxString&, long) {
        messages.push_back(message);
        return wxID_OK;
    });
    auto logIn = [](const wxString& name, const wxString& typed) {
        CEngine::Get().m_operator = OperatorRecord();
        DialogSelectOperator login(nullptr);
        int code = 0;
        wxTEST_DIALOG(code = login.ShowModal(),
                      AnswerDialog<DialogSelectOperator>([&](DialogSelectOperator* dialog) {
                          LogIn(dialog, name, typed);
                          return dialog->GetReturnCode() == wxID_OK ? wxID_OK : wxID_CANCEL;
                      }));
        return code == wxID_OK && CEngine::Get().m_operator.isLoggedIn;
    };
    const std::vector<std::string> typed = {"", "секрет", literalHash, "\xEF\xBF\xBD\xEF\xBF\xBD"};
    for (const Case& c : cases) {
        for (const std::string& entered : typed) {
            const bool expected =
                std::find(c.accepted.begin(), c.accepted.end(), entered) != c.accepted.end();
            messages.clear();
            EXPECT_EQ(logIn(wxString::FromUTF8(c.name), wxString::FromUTF8(entered)), expected)
                << c.name << " / \"" << entered << "\"";
            EXPECT_EQ(messages, expected ? std::vector<wxString>{}
                                         : std::vector<wxString>{L"Вы ввели неверный пароль"})
                << c.name << " / \"" << entered << "\"";
        }
    }
    CEngine::SetMessageHandlerForTests(nullptr);

    // The legacy plain password is now stored as an Argon2id hash that still logs in.
    const std::string stored = Value(L"SELECT password FROM operator WHERE name = 'Открытый';");
    EXPECT_EQ(stored.rfind("$argon2id$", 0), 0u) << stored;
    EXPECT_TRUE(password::Verify(stored, "секрет"));
    EXPECT_TRUE(logIn(L"Открытый", L"секрет"));
    EXPECT_EQ(CEngine::Get().m_operator.password, stored);
    // The values that never log in are left as they were.
    EXPECT_EQ(Value(L"SELECT hex(password) FROM operator WHERE name = 'Не UTF-8';"), "FFFE");
    EXPECT_EQ(Value(L"SELECT password FROM operator WHERE name = 'Строка хеша';"), literalHash);
    EXPECT_EQ(Value(L"SELECT count(*) FROM operator WHERE name LIKE 'Без пароля%' AND "
                    L"password IS NULL;"),
              "2");
}

// Saving an operator who has no password with the field left empty would store the hash of
// the empty text: the editor asks for a password instead.
TEST_F(AdministrationTest, OperatorWithoutPasswordIsNotSavedWithAnEmptyOne) {
    for (const char* storedSql : {"NULL", "''"}) {
        SCOPED_TRACE(storedSql);
        CEngine::Get().Execute("DELETE FROM operator WHERE flag_main = 0;");
        CEngine::Get().Execute(wxString(L"INSERT INTO operator(name, permits, password) "
                                        L"VALUES('Петров', '', ") + storedSql + ");");
        DialogListOperators list(nullptr);
        SelectRow(list, 1);
        wxTEST_DIALOG(list.DoEdit(),
                      AnswerDialog<DialogAddEditOperator>([](DialogAddEditOperator* dialog) {
                          EXPECT_EQ(ClickButton(dialog, wxID_OK), 0);
                          Child<wxTextCtrl>(dialog, "ID_TEXTCTRL2")->SetValue(L"новый");
                          return ClickButton(dialog, wxID_OK);
                      }),
                      ExpectMessage(L"У этого оператора нет пароля, и войти под его именем "
                                    L"нельзя. Введите пароль оператора."));
        const std::string stored =
            Value(L"SELECT password FROM operator WHERE name = 'Петров' AND flag_deleted = 0;");
        EXPECT_TRUE(password::IsHashed(stored));
        EXPECT_TRUE(password::Verify(stored, "новый"));
        EXPECT_FALSE(password::Verify(stored, ""));
    }
}

TEST_F(AdministrationTest, GuardsGiveTheirThreeMessages) {
    rovaxFrame* frame = StartProgram();
    const std::string hash = password::Hash("pw");
    AddOperator("Librarian", "edit_books;", hash);
    AddOperator("Everything", kAllPermits, hash);

    auto logInAs = [&](const wxString& name) {
        wxTEST_DIALOG(Command(frame, ID_MENU_BEGIN_ADMIN),
                      AnswerDialog<DialogSelectOperator>([name](DialogSelectOperator* dialog) {
                          LogIn(dialog, name, name == L"Администратор" ? "admin" : "pw");
                          return dialog->GetReturnCode();
                      }));
        ASSERT_EQ(CEngine::Get().m_operator.name, name);
    };

    // Mode off: every guarded command, the operators included.
    for (int id : {ID_MENU_OPERATORS, ID_MENU_QUESTIONS, ID_MENU_SUBJECTS, ID_MENU_CATEGORIES,
                   ID_MENU_EXAMS, ID_MENU_BOOKS}) {
        SCOPED_TRACE(id);
        wxTEST_DIALOG(Command(frame, id), ExpectMessage(kModeOff));
    }

    logInAs("Librarian");
    wxTEST_DIALOG(Command(frame, ID_MENU_EXAMS), ExpectMessage(kDenied));
    wxTEST_DIALOG(Command(frame, ID_MENU_QUESTIONS), ExpectMessage(kDenied));
    wxTEST_DIALOG(Command(frame, ID_MENU_BOOKS),
                  AnswerDialog<DialogListBooks>([](DialogListBooks* list) {
                      EXPECT_EQ(list->GetTitle(), L"Список литературы");
                      return wxID_OK;
                  }));
    wxTEST_DIALOG(Command(frame, ID_MENU_OPERATORS), ExpectMessage(kMainOnly));

    logInAs("Everything");
    wxTEST_DIALOG(Command(frame, ID_MENU_OPERATORS), ExpectMessage(kMainOnly));
    wxTEST_DIALOG(Command(frame, ID_MENU_EXAMS),
                  wxExpectDismissableModal<DialogListExams>(wxID_OK));

    // The main administrator opens everything, whatever his permits text says.
    CEngine::Get().Execute("UPDATE operator SET permits = '' WHERE flag_main = 1;");
    logInAs(L"Администратор");
    wxTEST_DIALOG(Command(frame, ID_MENU_OPERATORS),
                  wxExpectDismissableModal<DialogListOperators>(wxID_OK));
    wxTEST_DIALOG(Command(frame, ID_MENU_QUESTIONS),
                  wxExpectDismissableModal<DialogListQuestions>(wxID_OK));
    wxTEST_DIALOG(Command(frame, ID_MENU_SUBJECTS),
                  wxExpectDismissableModal<DialogListSubjects>(wxID_OK));
    wxTEST_DIALOG(Command(frame, ID_MENU_CATEGORIES),
                  wxExpectDismissableModal<DialogListCategory>(wxID_OK));

    Command(frame, ID_MENU_END_ADMIN);
    wxTEST_DIALOG(Command(frame, ID_MENU_BOOKS), ExpectMessage(kModeOff));
    frame->Destroy();
}

TEST_F(AdministrationTest, OperatorEditorAddsWithHashedPasswordAndPermitsInMapOrder) {
    DialogListOperators list(nullptr);
    EXPECT_EQ(list.GetTitle(), L"Список операторов");
    EXPECT_FALSE(Child<wxWindow>(&list, "wxID_CANCEL")->IsShown());
    wxTEST_DIALOG(
        list.DoAdd(),
        AnswerDialog<DialogAddEditOperator>([](DialogAddEditOperator* dialog) {
            EXPECT_EQ(dialog->GetTitle(), L"Новый оператор");
            wxCheckListBox* permits = Child<wxCheckListBox>(dialog, "ID_CHECKLISTBOX1");
            EXPECT_EQ(permits->GetCount(), 8u);
            EXPECT_EQ(permits->GetString(3), L"Редактирование вопоросов");
            EXPECT_EQ(permits->GetString(7), L"Разрешен порсмотр экзаменов");
            EXPECT_EQ(ClickButton(dialog, wxID_OK), 0);
            Child<wxTextCtrl>(dialog, "ID_TEXTCTRL1")->SetValue(L"О'Брайен");
            EXPECT_EQ(ClickButton(dialog, wxID_OK), 0);
            Child<wxTextCtrl>(dialog, "ID_TEXTCTRL2")->SetValue(L"пароль");
            for (unsigned item : {7u, 0u, 2u})
                permits->Check(item);
            return ClickButton(dialog, wxID_OK);
        }),
        ExpectMessage(L"Введите пожалуйста имя оператора"),
        ExpectMessage(L"Введите пожалуйста пароль оператора"));
    EXPECT_EQ(ListColumn(list, 0), (std::vector<wxString>{L"Администратор", L"О'Брайен"}));
    EXPECT_EQ(Value(L"SELECT permits FROM operator WHERE name = 'О''Брайен';"),
              "edit_books;edit_exam;view_exams;");
    const std::string stored = Value(L"SELECT password FROM operator WHERE name = 'О''Брайен';");
    EXPECT_TRUE(password::IsHashed(stored));
    EXPECT_TRUE(password::Verify(stored, "пароль"));
    EXPECT_FALSE(password::Verify(stored, "Пароль"));
}

TEST_F(AdministrationTest, MainAdministratorIsLockedInTheEditorAndKeepsEveryPermit) {
    CEngine::Get().Execute("UPDATE operator SET permits = 'edit_books;' WHERE flag_main = 1;");
    const std::string before = Value("SELECT password FROM operator WHERE flag_main = 1;");
    DialogListOperators list(nullptr);
    SelectRow(list, 0);
    wxTEST_DIALOG(list.DoEdit(),
                  AnswerDialog<DialogAddEditOperator>([](DialogAddEditOperator* dialog) {
                      EXPECT_FALSE(Child<wxWindow>(dialog, "ID_TEXTCTRL1")->IsEnabled());
                      wxCheckListBox* permits = Child<wxCheckListBox>(dialog, "ID_CHECKLISTBOX1");
                      EXPECT_FALSE(permits->IsEnabled());
                      for (unsigned i = 0; i < permits->GetCount(); ++i)
                          EXPECT_TRUE(permits->IsChecked(i)) << i;
                      return ClickButton(dialog, wxID_OK);
                  }));
    EXPECT_EQ(Value("SELECT permits FROM operator WHERE flag_main = 1;"), kAllPermits);
    EXPECT_EQ(Value("SELECT password FROM operator WHERE flag_main = 1;"), before);
}

TEST_F(AdministrationTest, MainAdministratorCannotBeDeletedOthersAfterConfirmation) {
    AddOperator("Сидоров", "", password::Hash("x"));
    DialogListOperators list(nullptr);
    ASSERT_EQ(list.GetList()->GetItemCount(), 2);

    // Nothing selected: nothing happens.
    list.DoDelete();

    SelectRow(list, 0);
    wxTEST_DIALOG(list.DoDelete(), ExpectMessage(L"Нельзя удалить главного администратора"));
    SelectRow(list, 1);
    wxTEST_DIALOG(list.DoDelete(),
                  ExpectMessage(L"Вы уверены, что хотите удалить оператора?", wxID_NO));
    EXPECT_EQ(Value("SELECT count(*) FROM operator;"), "2");
    EXPECT_EQ(list.GetList()->GetItemCount(), 2);
    wxTEST_DIALOG(list.DoDelete(),
                  ExpectMessage(L"Вы уверены, что хотите удалить оператора?", wxID_YES));
    EXPECT_EQ(Column("SELECT name FROM operator WHERE flag_deleted = 0;"),
              std::vector<std::string>{"Администратор"});
    EXPECT_EQ(ListColumn(list, 0), std::vector<wxString>{L"Администратор"});
}

TEST_F(AdministrationTest, TraineePagesBuiltAgainShowTheEditedContent) {
    rovaxFrame* frame = StartProgram();
    frame->m_params["type_test"] = "exam";
    frame->ShowTestListPage();
    EXPECT_NE(frame->m_htmlView->ToText().Find(L"Спасатель 3 класса"), wxNOT_FOUND);
    frame->ShowSectionsPage();
    EXPECT_NE(frame->m_htmlView->ToText().Find(L"Законы"), wxNOT_FOUND);

    wxTEST_DIALOG(Command(frame, ID_MENU_BEGIN_ADMIN),
                  AnswerDialog<DialogSelectOperator>([](DialogSelectOperator* dialog) {
                      LogIn(dialog, L"Администратор", "admin");
                      return dialog->GetReturnCode();
                  }));
    wxTEST_DIALOG(Command(frame, ID_MENU_EXAMS),
                  AnswerDialog<DialogListExams>([](DialogListExams* list) {
                      SelectRow(*list, 0);
                      list->DoEdit();
                      return wxID_OK;
                  }),
                  AnswerDialog<DialogAddEditExam>([](DialogAddEditExam* dialog) {
                      Child<wxTextCtrl>(dialog, "ID_TEXTCTRL1")->SetValue(L"Спасатель 1 класса");
                      return ClickButton(dialog, wxID_OK);
                  }));
    wxTEST_DIALOG(Command(frame, ID_MENU_BOOKS),
                  AnswerDialog<DialogListBooks>([](DialogListBooks* list) {
                      SelectRow(*list, 0);
                      list->DoEdit();
                      return wxID_OK;
                  }),
                  AnswerDialog<DialogAddEditBook>([](DialogAddEditBook* dialog) {
                      Child<wxComboBox>(dialog, "ID_COMBOBOX1")->SetValue(L"Федеральные законы");
                      return ClickNamed(dialog, "wxID_OK_");
                  }));

    frame->ShowTestListPage();
    const wxString exams = frame->m_htmlView->ToText();
    EXPECT_NE(exams.Find(L"Спасатель 1 класса"), wxNOT_FOUND);
    EXPECT_EQ(exams.Find(L"Спасатель 3 класса"), wxNOT_FOUND);
    frame->ShowSectionsPage();
    EXPECT_NE(frame->m_htmlView->ToText().Find(L"Федеральные законы"), wxNOT_FOUND);
    frame->Destroy();
}

}  // namespace
