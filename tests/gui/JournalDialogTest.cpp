// The session journal: the day's list, deletion, the record sheet with the examiner's
// name, and the menu command with its guard.
#include "ReportTestSupport.h"
#include "ScriptedPeer.h"
#include "TestEnvironment.h"

#include "app/DialogSplash.h"
#include "app/MenuIds.h"
#include "app/rovaxFrame.h"
#include "content/zqListCtrlProportion.h"
#include "content/zqTextEntryDialog.h"
#include "engine/CEngine.h"
#include "engine/Platform.h"
#include "reports/DialogViewSessions.h"
#include "reports/zqDialogHtmlWindow.h"

#include <wx/config.h>
#include <wx/dateevt.h>
#include <wx/datectrl.h>
#include <wx/filedlg.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>

namespace {

using namespace testenv;

const wxDateTime kDay(14, wxDateTime::Dec, 2026);

// Answers the examiner's name entry: checks what it offers and enters `name` (or cancels).
class ExpectNameEntry : public wxExpectModalBase<zqTextEntryDialog, ExpectNameEntry> {
public:
    ExpectNameEntry(const wxString& offered, const wxString& name, int answer = wxID_OK)
        : m_offered(offered), m_name(name), m_answer(answer) {}

protected:
    int OnInvoked(zqTextEntryDialog* dialog) const override {
        EXPECT_EQ(dialog->GetTitle(), L"Введите данные");
        auto* entry = reporttest::Named<wxTextCtrl>(dialog, "ID_TEXTCTRL1");
        if (entry != nullptr)
            EXPECT_EQ(entry->GetValue(), m_offered);
        if (m_answer == wxID_OK)
            dialog->m_value = m_name;
        return m_answer;
    }

private:
    wxString m_offered, m_name;
    int m_answer;
};

// Takes the record sheet out of the print window instead of showing it.
class CaptureSheet : public wxExpectModalBase<zqDialogHtmlWindow, CaptureSheet> {
public:
    explicit CaptureSheet(wxString* page) : m_page(page) {}

protected:
    int OnInvoked(zqDialogHtmlWindow* window) const override {
        EXPECT_EQ(window->m_title, L"Ведомость");
        EXPECT_EQ(window->m_config, CEngine::Get().m_config);
        *m_page = window->m_html;
        return wxID_CANCEL;
    }

private:
    wxString* m_page;
};

// A session started and ended at the given UTC times; an empty end is an unfinished one.
void AddSession(const char* name, const char* unit, const char* exam, const char* beginUtc,
                const char* endUtc, int status = 1, int deleted = 0) {
    const wxString end = *endUtc ? wxString::Format("julianday('%s')", endUtc) : "0.0";
    EXPECT_EQ(CEngine::Get().Execute(wxString::Format(
                  "INSERT INTO session (date_begin, date_end, num_q_all, num_q_ok, user_name, "
                  "department, status, name_exam, flag_deleted) VALUES (julianday('%s'), %s, "
                  "20, 17, '%s', '%s', %d, '%s', %d);",
                  beginUtc, end, wxString::FromUTF8(name), wxString::FromUTF8(unit), status,
                  wxString::FromUTF8(exam), deleted)),
              0);
}


class JournalDialogTest : public ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        SetTimeZone("UTC-3");
        OpenSuppliedDatabase();
        CEngine::Get().Execute("DELETE FROM session;");
        CEngine::Get().m_config->DeleteEntry("/signature/sig");
        m_parent = new wxFrame(nullptr, wxID_ANY, "parent");
    }
    void TearDown() override {
        m_parent->Destroy();
        ProgramFolderTest::TearDown();
    }

    static void SetTimeZone(const char* zone) {
        ::setenv("TZ", zone, 1);
        ::tzset();
    }

    void AddDayOfSessions() {
        AddSession(u8"Сидоров С.С.", u8"ПСЧ-3", u8"Водолаз", "2026-12-14 06:00:00",
                   "2026-12-14 06:40:00", 0);
        AddSession(u8"Алексеев А. А.", u8"ПСЧ-1", u8"<b>Спасатель</b> 1 класса",
                   "2026-12-14 07:00:00", "2026-12-14 07:25:10", 1);
        AddSession(u8"Борисов Б.Б.", u8"ПСЧ-2", u8"Водолаз", "2026-12-14 08:00:00", "", 0);
        AddSession(u8"Ёлкин Е.Е.", u8"ПСЧ-2", u8"Водолаз", "2026-12-14 09:00:00",
                   "2026-12-14 09:30:00", 1, 1);
        AddSession(u8"Дмитриев Д.Д.", u8"ПСЧ-4", u8"Водолаз", "2026-12-15 09:00:00",
                   "2026-12-15 09:30:00");
    }

    std::unique_ptr<DialogViewSessions> OpenJournal(const wxDateTime& day = kDay) {
        auto dialog = std::make_unique<DialogViewSessions>(m_parent, wxID_ANY);
        dialog->m_datePicker->SetValue(day);
        dialog->ReloadList();
        return dialog;
    }

    static std::vector<std::vector<wxString>> Cells(DialogViewSessions& dialog) {
        std::vector<std::vector<wxString>> rows;
        for (long r = 0; r < dialog.m_list->GetItemCount(); ++r) {
            rows.emplace_back();
            for (long c = 0; c < dialog.m_list->GetColumnCount(); ++c)
                rows.back().push_back(dialog.m_list->GetCellText(r, c));
        }
        return rows;
    }

    long SessionCount() {
        Rows rows;
        CEngine::Get().Query("SELECT count(*) AS n FROM session;", rows);
        return std::atol(rows[0]["n"].c_str());
    }

    wxFrame* m_parent = nullptr;
};

TEST_F(JournalDialogTest, ListsTheLiveSessionsOfTheDayInNameOrder) {
    AddDayOfSessions();
    auto dialog = OpenJournal();
    EXPECT_EQ(dialog->GetTitle(), L"Проведенные экзамены");
    EXPECT_EQ(dialog->m_dateText, "14.12.2026");

    const wchar_t* titles[] = {L"ФИО", L"Подразделение", L"Квалификация", L"Начало",
                               L"Конец", L"Вопросов", L"Верных", L"Результат"};
    ASSERT_EQ(dialog->m_list->GetColumnCount(), 8);
    for (int c = 0; c < 8; ++c) {
        wxListItem column;
        column.SetMask(wxLIST_MASK_TEXT);
        dialog->m_list->GetColumn(c, column);
        EXPECT_EQ(column.GetText(), titles[c]);
    }
    // Times are local (three hours east of UTC here).
    const std::vector<std::vector<wxString>> expected = {
        {L"Алексеев А. А.", L"ПСЧ-1", L"Спасатель 1 класса", "10:00:00", "10:25:10", "20", "17",
         L"Зачет"},
        {L"Борисов Б.Б.", L"ПСЧ-2", L"Водолаз", "11:00:00", L"Не окончен", "20", "17",
         L"Не зачет"},
        {L"Сидоров С.С.", L"ПСЧ-3", L"Водолаз", "09:00:00", "09:40:00", "20", "17", L"Не зачет"},
    };
    EXPECT_EQ(Cells(*dialog), expected);
    EXPECT_EQ(dialog->m_records.size(), 3u);

    dialog->m_datePicker->SetValue(wxDateTime(15, wxDateTime::Dec, 2026));
    dialog->ReloadList();
    ASSERT_EQ(dialog->m_list->GetItemCount(), 1);
    EXPECT_EQ(dialog->m_list->GetCellText(0, 0), L"Дмитриев Д.Д.");
    EXPECT_EQ(dialog->m_dateText, "15.12.2026");

    EXPECT_TRUE(dialog->m_refreshTimer.IsRunning());
    EXPECT_EQ(dialog->m_refreshTimer.GetInterval(), 10000);
    EXPECT_FALSE(dialog->m_refreshTimer.IsOneShot());
}

TEST_F(JournalDialogTest, SessionBelongsToTheDayOfItsLocalStart) {
    SetTimeZone("UTC-10");
    AddSession(u8"Поздний П.П.", u8"ПСЧ-1", u8"Водолаз", "2026-12-14 20:00:00",
               "2026-12-14 20:30:00");
    EXPECT_EQ(OpenJournal()->m_list->GetItemCount(), 0);
    auto next = OpenJournal(wxDateTime(15, wxDateTime::Dec, 2026));
    ASSERT_EQ(next->m_list->GetItemCount(), 1);
    EXPECT_EQ(next->m_list->GetCellText(0, 3), "06:00:00");
}

TEST_F(JournalDialogTest, RunningTheDialogLoadsTheDayAndTheTimerReloads) {
    AddDayOfSessions();
    DialogViewSessions dialog(m_parent, wxID_ANY);
    dialog.m_datePicker->SetValue(kDay);
    reporttest::RunModal(dialog, [&] {
        EXPECT_EQ(dialog.m_list->GetItemCount(), 3) << "loaded when the dialog starts";
        AddSession(u8"Новиков Н.Н.", u8"ПСЧ-1", u8"Водолаз", "2026-12-14 10:00:00", "");
        wxTimerEvent tick(dialog.m_refreshTimer);
        dialog.ProcessWindowEvent(tick);
        EXPECT_EQ(dialog.m_list->GetItemCount(), 4) << "reloaded by the timer";
    });
}

TEST_F(JournalDialogTest, BottomRowControlsReloadDeleteAndFollowTheDate) {
    AddDayOfSessions();
    auto dialog = OpenJournal();
    const char* order[] = {"ID_STATICTEXT1", "ID_DATEPICKERCTRL1", "ID_BUTTON1", "ID_BUTTON2",
                           "ID_BUTTON3", "wxID_CANCEL"};
    int previousX = -1;
    for (const char* name : order) {
        wxWindow* control = reporttest::Named<wxWindow>(dialog.get(), name);
        ASSERT_NE(control, nullptr);
        EXPECT_GT(control->GetPosition().x, previousX) << name;
        previousX = control->GetPosition().x;
    }
    EXPECT_EQ(reporttest::Named<wxButton>(dialog.get(), "ID_BUTTON1")->GetLabel(), L"Показать");
    EXPECT_EQ(reporttest::Named<wxButton>(dialog.get(), "ID_BUTTON2")->GetLabel(), L"Печать");
    EXPECT_EQ(reporttest::Named<wxButton>(dialog.get(), "ID_BUTTON3")->GetLabel(), L"Удалить");
    EXPECT_EQ(dialog->m_buttonClose->GetId(), wxID_CANCEL);
    EXPECT_EQ(dialog->GetDefaultItem(), dialog->m_buttonShow);

    AddSession(u8"Новиков Н.Н.", u8"ПСЧ-1", u8"Водолаз", "2026-12-14 10:00:00", "");
    reporttest::Click(dialog->m_buttonShow);
    EXPECT_EQ(dialog->m_list->GetItemCount(), 4);

    wxTEST_DIALOG(reporttest::Click(dialog->m_buttonDelete),
                  ExpectMessage(L"Для удаления выберите запись из списка"));

    const wxDateTime next(15, wxDateTime::Dec, 2026);
    dialog->m_datePicker->SetValue(next);
    wxDateEvent changed(dialog->m_datePicker, next, wxEVT_DATE_CHANGED);
    dialog->m_datePicker->ProcessWindowEvent(changed);
    EXPECT_EQ(dialog->m_list->GetItemCount(), 1);
    EXPECT_EQ(dialog->m_dateText, "15.12.2026");
}

TEST_F(JournalDialogTest, DayWithoutSessionsGivesAnEmptyListAndAHeaderOnlySheet) {
    auto dialog = OpenJournal();
    EXPECT_EQ(dialog->m_list->GetItemCount(), 0);
    wxString page;
    wxTEST_DIALOG(dialog->PrintRecordSheet(), ExpectNameEntry("", L"Петров П.П."),
                  CaptureSheet(&page));
    EXPECT_NE(page.Find(L"<h3>Ведомость сдачи зачета спасателями</h3>"), wxNOT_FOUND);
    EXPECT_EQ(page.Find("<tr><td><center>"), wxNOT_FOUND);
    EXPECT_TRUE(page.EndsWith(wxString(L"<u>14.12.2026</u></font></td><td align='right'>"
                                       L"<font size='+1'><nobr>Подпись _______________ "
                                       L"/Петров П.П./</nobr></font></td></tr></table>"
                                       L"</body></html>")))
        << page;
}

TEST_F(JournalDialogTest, RecordSheetLeavesOutUnfinishedSessionsWithAGapInTheNumbers) {
    AddDayOfSessions();
    auto dialog = OpenJournal();
    wxString page;
    wxTEST_DIALOG(dialog->PrintRecordSheet(), ExpectNameEntry("", L"Петров П.П."),
                  CaptureSheet(&page));
    const wxString white = "<font color='#ffffff'>_</font>";
    EXPECT_NE(page.Find(L"<tr><td><center>1</center></td><td><nobr>Алексеев" + white + L"А." +
                        white + L"А.</nobr></td><td align='center'>ПСЧ-1</td><td><b>Спасатель"
                                L"</b> 1 класса</td>"),
              wxNOT_FOUND)
        << page;
    EXPECT_EQ(page.Find(L"Борисов"), wxNOT_FOUND);
    EXPECT_EQ(page.Find("<center>2</center>"), wxNOT_FOUND);
    EXPECT_NE(page.Find(L"<tr><td><center>3</center></td><td><nobr>Сидоров"), wxNOT_FOUND);
    EXPECT_EQ(page.Find(L"Дмитриев"), wxNOT_FOUND);
}

TEST_F(JournalDialogTest, TraineeTextsAreEscapedOnTheSheet) {
    AddSession("<img src=x onerror=alert(1)>", "<script>x()</script>", "<b>Q</b>",
               "2026-12-14 06:00:00", "2026-12-14 06:30:00");
    auto dialog = OpenJournal();
    wxString page;
    wxTEST_DIALOG(dialog->PrintRecordSheet(), ExpectNameEntry("", "E"), CaptureSheet(&page));
    EXPECT_EQ(page.Find("<img"), wxNOT_FOUND);
    EXPECT_EQ(page.Find("<script>"), wxNOT_FOUND);
    EXPECT_NE(page.Find("&lt;script&gt;x()&lt;/script&gt;"), wxNOT_FOUND);
    EXPECT_NE(page.Find("<td><b>Q</b></td>"), wxNOT_FOUND);
}

TEST_F(JournalDialogTest, ExaminerNameIsOfferedAgainAlsoAfterARestart) {
    auto dialog = OpenJournal();
    wxString page;
    wxTEST_DIALOG(dialog->PrintRecordSheet(), ExpectNameEntry("", L"Петров П.П."),
                  CaptureSheet(&page));
    wxTEST_DIALOG(dialog->PrintRecordSheet(), ExpectNameEntry(L"Петров П.П.", ""),
                  CaptureSheet(&page));
    EXPECT_TRUE(page.Contains(L"Подпись _______________ //")) << "an empty name is stored too";
    wxTEST_DIALOG(dialog->PrintRecordSheet(), ExpectNameEntry("", L"Иванов И.И."),
                  CaptureSheet(&page));

    // Cancelling the entry makes no sheet and keeps the stored name.
    wxTEST_DIALOG(dialog->PrintRecordSheet(),
                  ExpectNameEntry(L"Иванов И.И.", L"Другой", wxID_CANCEL));

    // A new configuration store, as the next run of the program opens it.
    std::unique_ptr<wxConfigBase> reopened(platform::CreateConfigStore("zq_rovax_education"));
    EXPECT_EQ(reopened->Read("/signature/sig", wxString()), L"Иванов И.И.");
}

TEST_F(JournalDialogTest, DeletingWithoutSelectionExplainsAndReloads) {
    AddDayOfSessions();
    auto dialog = OpenJournal();
    AddSession(u8"Новиков Н.Н.", u8"ПСЧ-1", u8"Водолаз", "2026-12-14 10:00:00", "");
    wxTEST_DIALOG(dialog->DeleteSelected(), ExpectMessage(L"Для удаления выберите запись из списка"));
    EXPECT_EQ(dialog->m_list->GetItemCount(), 4) << "the list was reloaded";
    EXPECT_EQ(SessionCount(), 6);
}

TEST_F(JournalDialogTest, DeletingAsksFirstAndRemovesTheRowOnYes) {
    AddDayOfSessions();
    auto dialog = OpenJournal();
    const std::string borisovKey = dialog->m_records[1]["key"];

    dialog->m_list->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    wxTEST_DIALOG(dialog->DeleteSelected(),
                  ExpectMessage(L"Вы уверены, что хотите удалить запись?", wxID_NO));
    EXPECT_EQ(SessionCount(), 5);
    EXPECT_EQ(dialog->m_list->GetItemCount(), 3);

    dialog->m_list->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    wxTEST_DIALOG(dialog->DeleteSelected(),
                  ExpectMessage(L"Вы уверены, что хотите удалить запись?", wxID_YES));
    // The row stays, flagged, so that the deletion reaches the server as a change.
    EXPECT_EQ(SessionCount(), 5);
    Rows rows;
    CEngine::Get().Query("SELECT flag_deleted FROM session WHERE key = '" + borisovKey + "';", rows);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["flag_deleted"], "1");
    ASSERT_EQ(dialog->m_list->GetItemCount(), 2);
    EXPECT_EQ(dialog->m_list->GetCellText(1, 0), L"Сидоров С.С.");
}

// Answers the confirmation with Yes after the list was reloaded behind it, as the
// refresh timer may do, with a new session that now takes the selected row's place.
class ConfirmAfterReload : public wxExpectModalBase<wxMessageDialog, ConfirmAfterReload> {
public:
    explicit ConfirmAfterReload(DialogViewSessions* dialog) : m_dialog(dialog) {}

protected:
    int OnInvoked(wxMessageDialog* box) const override {
        EXPECT_EQ(box->GetMessage(), L"Вы уверены, что хотите удалить запись?");
        AddSession(u8"Абрамов А.А.", u8"ПСЧ-9", u8"Водолаз", "2026-12-14 11:00:00", "");
        m_dialog->ReloadList();
        return wxID_YES;
    }

private:
    DialogViewSessions* m_dialog;
};

TEST_F(JournalDialogTest, DeletionRemovesTheSessionThatWasSelectedEvenAfterAReload) {
    AddDayOfSessions();
    auto dialog = OpenJournal();
    dialog->m_list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    wxTEST_DIALOG(dialog->DeleteSelected(), ConfirmAfterReload(dialog.get()));
    std::vector<wxString> names;
    for (long r = 0; r < dialog->m_list->GetItemCount(); ++r)
        names.push_back(dialog->m_list->GetCellText(r, 0));
    EXPECT_EQ(names, (std::vector<wxString>{L"Абрамов А.А.", L"Борисов Б.Б.", L"Сидоров С.С."}));
}

class ReportCommandsTest : public ProgramFolderTest {
protected:
    rovaxFrame* StartProgram() {
        rovaxFrame* frame = nullptr;
        wxTEST_DIALOG(frame = new rovaxFrame(nullptr, wxID_ANY),
                      wxExpectDismissableModal<DialogSplash>(wxID_CANCEL));
        return frame;
    }
    static void Command(rovaxFrame* frame, int id) {
        wxCommandEvent command(wxEVT_MENU, id);
        frame->ProcessWindowEvent(command);
    }
    static void LogIn(const std::vector<std::string>& permits) {
        OperatorRecord& op = CEngine::Get().m_operator;
        op = OperatorRecord();
        op.isLoggedIn = true;
        op.permitList = permits;
    }
};

// Checks the export's save dialog and cancels it.
class ExpectExportDialog : public wxExpectModalBase<wxFileDialog, ExpectExportDialog> {
protected:
    int OnInvoked(wxFileDialog* dialog) const override {
        EXPECT_EQ(dialog->GetMessage(), L"Сохранить как");
        EXPECT_EQ(dialog->GetWildcard(), L"Файлы изображения (*.html;)|*.html;");
        EXPECT_TRUE(dialog->HasFlag(wxFD_SAVE));
        EXPECT_FALSE(dialog->HasFlag(wxFD_OVERWRITE_PROMPT));
        return wxID_CANCEL;
    }
};

TEST_F(ReportCommandsTest, CommandsAreGuardedByTheModeAndTheirPermits) {
    rovaxFrame* frame = StartProgram();
    for (const int id : {ID_MENU_SESSIONS, ID_MENU_EXPORT})
        wxTEST_DIALOG(Command(frame, id), ExpectMessage(L"Режим администрирования не активирован"));

    LogIn({"view_exams"});
    wxTEST_DIALOG(Command(frame, ID_MENU_SESSIONS),
                  wxExpectDismissableModal<DialogViewSessions>(wxID_CANCEL));
    wxTEST_DIALOG(Command(frame, ID_MENU_EXPORT),
                  ExpectMessage(L"Данная операция не доступна - отказано в доступе"));

    LogIn({"export_question"});
    wxTEST_DIALOG(Command(frame, ID_MENU_SESSIONS),
                  ExpectMessage(L"Данная операция не доступна - отказано в доступе"));
    wxTEST_DIALOG(Command(frame, ID_MENU_EXPORT), ExpectExportDialog());

    CEngine::Get().m_operator = OperatorRecord();
    frame->Destroy();
}

// The server learns of a deletion through the keys report that follows it.
TEST_F(ReportCommandsTest, DeletionIsReportedToTheServer) {
    rovaxFrame* frame = StartProgram();
    for (const char* name : {u8"Алексеев А.А.", u8"Борисов Б.Б."})
        AddSession(name, u8"ПСЧ-1", u8"Водолаз", "2026-12-14 09:00:00", "2026-12-14 09:30:00");
    ScriptedPeer peer;
    CEngine& engine = CEngine::Get();
    engine.Execute("REPLACE INTO sett(param, value) VALUES('server_address', '127.0.0.1');");
    engine.Execute(wxString::Format(
        "REPLACE INTO sett(param, value) VALUES('server_port', '%d');", peer.Port()));
    frame->ConnectToServer();
    const auto keysReports = [&] {
        return std::count_if(peer.m_received.begin(), peer.m_received.end(),
                             [](const PeerMessage& m) { return m.Target() == "keys"; });
    };
    ASSERT_TRUE(WaitUntil(peer, [&] { return keysReports() >= 1; }));
    PumpEvents(300);
    peer.Poll();
    const auto before = keysReports();

    {
        DialogViewSessions dialog(frame, wxID_ANY);
        dialog.m_datePicker->SetValue(kDay);
        dialog.ReloadList();
        const std::string key = dialog.m_records[0]["key"];
        Rows stamp;
        CEngine::Get().Query("SELECT upd FROM session WHERE key = '" + key + "';", stamp);
        const std::string stampBefore = stamp.empty() ? std::string() : stamp[0]["upd"];
        dialog.m_list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        wxTEST_DIALOG(dialog.DeleteSelected(),
                      ExpectMessage(L"Вы уверены, что хотите удалить запись?", wxID_NO));
        PumpEvents(200);
        peer.Poll();
        EXPECT_EQ(keysReports(), before) << "nothing deleted, nothing reported";

        dialog.m_list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        wxTEST_DIALOG(dialog.DeleteSelected(),
                      ExpectMessage(L"Вы уверены, что хотите удалить запись?", wxID_YES));
        ASSERT_TRUE(WaitUntil(peer, [&] { return keysReports() > before; }));
        const PeerMessage& report = peer.m_received.back();
        // The deleted session is reported with a new stamp (it is kept, flagged).
        std::vector<std::string> keys, upds;
        CEngine::Split(report.header.at("keys_session"), ";", keys, false);
        CEngine::Split(report.header.at("upds_session"), ";", upds, false);
        ASSERT_EQ(keys.size(), 2u);
        ASSERT_EQ(upds.size(), 2u);
        const auto at = std::find(keys.begin(), keys.end(), key) - keys.begin();
        ASSERT_LT(at, 2);
        EXPECT_GT(upds[at], stampBefore);
    }
    frame->Destroy();
}

}  // namespace
