// The trainee's pages of the HTML view (qualifications, library sections, documents of a
// section), the dispatch of their links, the opening of library documents and the start
// of a test.
#include "app/rovaxFrame.h"

#include "app/DocumentViewer.h"

#include "engine/CEngine.h"
#include "engine/Platform.h"
#include "engine/TextUtil.h"
#include "testing/DialogEnterPersonal.h"
#include "testing/PanelMainTest.h"
#include "testing/TestRun.h"

#include <wx/filefn.h>
#include <wx/html/htmlwin.h>
#include <wx/sizer.h>

#include <cstdlib>

namespace {
wxString Column(const Row& row, const char* name) {
    const auto it = row.find(name);
    return it == row.end() ? wxString() : CEngine::FromUtf8(it->second);
}

int NumberColumn(const Row& row, const char* name) {
    const auto it = row.find(name);
    return it == row.end() ? 0 : std::atoi(it->second.c_str());
}

wxString BackToMainMenu(const wxString& exeFolder) {
    return _(L"<table border = 0><tr><td><font size='+2'>Для возврата в главное меню нажмите </td><td><a href='mainmenu'><img src='") +
           exeFolder + L"/files/button_back.png'></a></font></td></tr></table>";
}
}  // namespace

void rovaxFrame::ShowTestListPage() {
    const wxString e = CEngine::GetExeFolder();
    const bool isExam = m_params["type_test"] == "exam";
    wxString page;
    page << L"<html><body link=#cc0000 alink=#cc0000 vlink=#cc0000 bgcolor=#eeeeee>";
    page << L"<meta charset=utf-8><center>";
    if (isExam) {
        page << _(L"<br><br><h1>Добро пожаловать в режим Зачет</h1><br><br><br>")
             << L"<table border='0'  width='90%%'><tr><td>"
             << _(L"<font size='+2'>&nbsp&nbsp&nbsp&nbsp&nbsp&nbsp В данном режиме Вам будет предложен ряд вопросов по выбранной квалификации. Попытайтесь сконцентрироваться. Не спешите с ответом. Если Вы не уверены в ответе, Вы можете пропустить вопрос, нажав кнопку '<b>Пропустить</b>' и перейти к следующему вопросу. Для ответа на вопрос выбирайте правильный вариант ответа и жмите соответствующую его номеру кнопку. По окончании вопросов Вам будут предложены ранее пропущенные вопросы. Пожалуйста, выберите квалификацию и нажмите '<b>Начать тест</b>'.</font>");
    } else {
        page << _(L"<br><br><h1>Добро пожаловать в режим обучения</h1><br><br><br>")
             << L"<table border='0'  width='90%%'><tr><td>"
             << _(L"<font size='+2'>&nbsp&nbsp&nbsp&nbsp&nbsp&nbsp Режим обучения имитирует режим сдачи зачета, но в отличие от него не имеет ограничения по времени и в случае ошибочного ответа, выводит на экран  правильный ответ. Для начала обучения нажмите '<b>Начать обучение</b>' напротив выбранной квалификации.</font>");
    }
    page << L"</td></tr></table>";
    page << L"<br><br><br><br>";
    page << _(L"<table border='0' ><tr NOSAVE><td colspan=2 bgcolor=#FFCC33><center><b>Квалификация</b></center></td></tr>");
    Rows rows;
    CEngine::Get().Query(
        "SELECT exam.key, exam.name, exam.timeout, exam.num_questions, exam.key_category AS "
        "cat_name, exam.arr_key_subj FROM exam WHERE flag_deleted = 0 ORDER BY exam.key;",
        rows);
    for (const Row& row : rows) {
        page << L"<tr><td><font size='+2'>" << Column(row, "name")
             << L"</font></tr><td><font size='+2'> <a href='start_exam:" << Column(row, "key")
             << L"'><img src='" << e
             << (isExam ? L"/files/button_begin_exam.png'></a></font></td></tr>"
                        : L"/files/button_begin_learn.png'></a></font></td></tr>");
    }
    page << L"<tr><td colspan=2 bgcolor=#FFCC33><font color=#FFCC33><center>-</center></font></td></tr>";
    page << L"</table><br><br><br><br>";
    page << BackToMainMenu(e);
    page << L"</body></html>";
    ShowPage(page);
}

void rovaxFrame::ShowSectionsPage() {
    const wxString e = CEngine::GetExeFolder();
    wxString page;
    page << L"<html><body link=#cc0000  alink=#cc0000  vlink=#cc0000 bgcolor=#eeeeee>";
    page << L"<meta charset=utf-8'>";
    page << L"<br><br><br><br><center>";
    page << _(L"<h1>Разделы справочной</h1><br><br><br>");
    Rows rows;
    CEngine::Get().Query(
        "SELECT key, title FROM book WHERE flag_deleted = 0 GROUP BY title ORDER BY key;", rows);
    for (const Row& row : rows) {
        page << L"<a href='go_book_mark:" << Column(row, "key") << L"'>"
             << L"<font size='+2'><b>" << Column(row, "title") << L"</b></font>" << L"</a><br>";
    }
    page << L"<br><br><br><br>";
    page << BackToMainMenu(e);
    page << L"</center></body></html>";
    ShowPage(page);
}

void rovaxFrame::ShowBookListPage() {
    const wxString e = CEngine::GetExeFolder();
    const wxString title = m_params["book_title"];
    wxString page;
    page << L"<html><body link=#cc0000  alink=#cc0000  vlink=#cc0000 bgcolor=#eeeeee>";
    page << L"<meta charset=utf-8'>";
    page << L"<br><br><br><br><center>";
    page << L"<h1>" << title << L"</h1>";
    page << _(L"<br><br><table border='0' ><tr NOSAVE><td colspan=2 bgcolor=#FFCC33><center><b>Список материалов</b></center></td></tr>");
    Rows rows;
    CEngine::Get().Query("SELECT key, title, name FROM book WHERE title = '" +
                             CEngine::SqlEscape(title) + "' and flag_deleted = 0 ORDER BY key;",
                         rows);
    for (const Row& row : rows) {
        page << L"<tr><td><a href='go_book:" << Column(row, "key") << L"'><font size='+2'>"
             << Column(row, "name") << L"</font></a></td></tr>";
    }
    page << L"<tr><td colspan=2 bgcolor=#FFCC33><font color=#FFCC33><center>-</center></font></td></tr>";
    page << L"</table><br><br><br><br>";
    page << _(L"<table border = 0><tr><td><font size='+2'>Для возврата нажмите </td><td><a href='books'><img src='")
         << e << L"/files/button_back.png'></a></font></td></tr></table>";
    page << L"</center></body></html>";
    ShowPage(page);
}

void rovaxFrame::OnLinkClicked(wxHtmlLinkEvent& event) {
    const wxString link = event.GetLinkInfo().GetHref();
    if (link == "mainmenu")
        ShowMainPage();
    if (link == "books")
        ShowSectionsPage();
    if (link == "learn") {
        m_params["type_test"] = "learn";
        ShowTestListPage();
    }
    if (link == "exam") {
        m_params["type_test"] = "exam";
        ShowTestListPage();
    }
    // The key is whatever follows the prefix's fixed length; keys reach SQL only quoted.
    if (link.Find("go_book_mark:") != wxNOT_FOUND) {
        Rows rows;
        CEngine::Get().Query("SELECT title FROM book WHERE key = '" +
                                 CEngine::SqlEscape(link.Mid(13)) + "' and flag_deleted = 0;",
                             rows);
        if (!rows.empty())
            m_params["book_title"] = Column(rows[0], "title");
        ShowBookListPage();
    }
    if (link.Find("go_book:") != wxNOT_FOUND)
        OpenLibraryDocument(link.Mid(8));
    if (link.Find("start_exam:") != wxNOT_FOUND)
        StartTest(link.Mid(11));
}

void rovaxFrame::OpenLibraryDocument(const wxString& key) {
    Rows rows;
    CEngine::Get().Query(
        "SELECT name, body, file FROM book WHERE key = '" + CEngine::SqlEscape(key) + "';", rows);
    if (rows.empty())
        return;
    const wxString file = Column(rows[0], "file");
    // A stored name that is not a plain file name could point outside db_files.
    if (!text::IsPlainFileName(file.utf8_string()))
        return;
    const wxString name = Column(rows[0], "name");
    // The copy's own name ends with the document's, so that the system picks the program
    // for its type; nothing else is left beside it.
    const wxString copy = platform::CreateTempFile("zq_", file);
    if (copy.empty())
        return;
    if (!CopyFileInto(platform::ProgramFile("db_files", file), copy)) {
        wxRemoveFile(copy);
        ReportMissingDocument(this, name);
        return;
    }
    ShowDocument(this, copy, name);
}

void rovaxFrame::StartTest(const wxString& key) {
    m_params["exam_key"] = key;
    if (m_params["type_test"] == "exam") {
        CEngine& engine = CEngine::Get();
        Rows rows;
        engine.Query("SELECT timeout, num_questions, num_q_ok FROM exam WHERE key = '" +
                         CEngine::SqlEscape(m_params["exam_key"]) + "';",
                     rows);
        DialogEnterPersonal dialog(this);
        if (!rows.empty()) {
            dialog.m_timeoutMinutes = NumberColumn(rows[0], "timeout");
            dialog.m_numQuestions = NumberColumn(rows[0], "num_questions");
            dialog.m_numQOk = NumberColumn(rows[0], "num_q_ok");
        }
        if (dialog.ShowModal() != wxID_OK)
            return;
        Rows ignored;
        engine.Query(CEngine::FromUtf8(run::SessionInsertStatement(
                         dialog.m_userName, dialog.m_certificate, dialog.m_department)),
                     ignored);
        engine.SendKeys();
        engine.Query("SELECT MAX(key) AS key FROM session;", rows);
        if (!rows.empty())
            m_params["current_session_key"] = Column(rows[0], "key");
        engine.ExecuteUtf8(run::SessionNameExamStatement(
            m_params["exam_key"].utf8_string(), m_params["current_session_key"].utf8_string()));
        engine.SendKeys();
    }
    ShowTestPanel();
}

void rovaxFrame::ShowTestPanel() {
    Freeze();
    m_contentSizer->Clear(false);
    m_htmlView->Hide();
    m_testPanel->Show();
    m_testPanel->m_isLearning = m_params["type_test"] == "learn";
    m_testPanel->m_examKey = m_params["exam_key"].utf8_string();
    m_testPanel->m_sessionKey = m_params["current_session_key"].utf8_string();
    m_contentSizer->Add(m_testPanel, 1, wxEXPAND, 0);
    m_contentSizer->Layout();
    Thaw();
    m_testPanel->InitTest();
}
