// What a trainee does: the pages and their links, an examination from the main page to
// the result page with its session row, a learning test, the countdown, the library.
#include "TraineeTestSupport.h"

#include "engine/CEngine.h"
#include "engine/Platform.h"
#include "testing/DialogEnterPersonal.h"
#include "testing/DialogShowTheory.h"
#include "testing/PanelMainTest.h"
#include "testing/zqStaticBalls.h"

#include <wx/button.h>
#include <wx/filename.h>
#include <wx/html/htmlwin.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <fstream>
#include <set>
#include <sstream>

namespace {

using namespace trainee;
using testenv::ExpectMessage;

// Answers the personal data dialog: first with an empty name (refused with its message,
// which the test expects next), then with the given name.
class EnterPersonalData
    : public wxExpectModalBase<DialogEnterPersonal, EnterPersonalData> {
public:
    explicit EnterPersonalData(const wxString& name) : m_name(name) {}

protected:
    int OnInvoked(DialogEnterPersonal* dialog) const override {
        EXPECT_EQ(dialog->m_numQuestions, 2);
        EXPECT_EQ(dialog->m_timeoutMinutes, 20);
        EXPECT_EQ(dialog->m_numQOk, 1);
        dialog->InitDialog();
        EXPECT_NE(dialog->m_conditionsView->ToText().find(
                      L"ответить на 2 вопросов за 20 минут. Верных ответов должно быть не менее 1."),
                  wxString::npos);

        dialog->m_departmentCtrl->SetValue(L"ПСЧ-3");
        EXPECT_FALSE(dialog->AcceptInput());
        EXPECT_EQ(dialog->m_departmentCtrl->GetValue(), L"ПСЧ-3");
        dialog->m_nameCtrl->SetValue(m_name);
        EXPECT_TRUE(dialog->AcceptInput());
        // A second acceptance reads the fields afresh: apostrophes doubled once.
        EXPECT_TRUE(dialog->AcceptInput());
        wxString doubled = m_name;
        doubled.Replace("'", "''");
        EXPECT_EQ(dialog->m_userName, doubled);
        return wxID_OK;
    }

private:
    wxString m_name;
};

// Answers the personal data dialog with a name at once.
class EnterName : public wxExpectModalBase<DialogEnterPersonal, EnterName> {
protected:
    int OnInvoked(DialogEnterPersonal* dialog) const override {
        dialog->m_nameCtrl->SetValue(L"Петров П.П.");
        EXPECT_TRUE(dialog->AcceptInput());
        return wxID_OK;
    }
};

class ExpectTheory : public wxExpectModalBase<DialogShowTheory, ExpectTheory> {
public:
    ExpectTheory(const wxString& answer, int number, const wxString& theory)
        : m_answer(answer), m_number(number), m_theory(theory) {}

protected:
    int OnInvoked(DialogShowTheory* dialog) const override {
        EXPECT_EQ(dialog->m_answerText, m_answer);
        EXPECT_EQ(dialog->m_answerNumber, m_number);
        EXPECT_EQ(dialog->m_theoryText, m_theory);
        EXPECT_EQ(dialog->GetTitle(), L"Теория");
        return wxID_CANCEL;
    }

private:
    wxString m_answer;
    int m_number;
    wxString m_theory;
};

class TraineeFlowTest : public testenv::ProgramFolderTest {
protected:
    void TearDown() override {
        if (m_frame != nullptr)
            m_frame->Destroy();
        ProgramFolderTest::TearDown();
    }

    std::string SessionCount() { return SqlValue("SELECT COUNT(*) FROM session;"); }

    // Starts the supplied examination, answering the personal data dialog.
    void StartExamination(const wxString& name) {
        ClickLink(m_frame, "exam");
        wxTEST_DIALOG(ClickLink(m_frame, "start_exam:1"), EnterPersonalData(name),
                      ExpectMessage(L"Пожалуйста, введите фамилию и инициалы"));
    }

    rovaxFrame* m_frame = nullptr;
};

TEST_F(TraineeFlowTest, ExaminationFromTheMainPageToTheRecordedResult) {
    m_frame = StartProgram();
    ASSERT_NE(m_frame->m_testPanel, nullptr);
    EXPECT_FALSE(m_frame->m_testPanel->IsShown());
    ClickLink(m_frame, "exam");
    EXPECT_EQ(m_frame->m_params["type_test"], "exam");
    EXPECT_NE(PageText(m_frame).find(L"Добро пожаловать в режим Зачет"), wxString::npos);
    EXPECT_NE(PageText(m_frame).find(L"Спасатель 3 класса"), wxString::npos);

    StartExamination(L"О'Нил А.Б.");
    const std::string session = m_frame->m_params["current_session_key"].utf8_string();
    ASSERT_FALSE(session.empty());
    Row row = SqlRow("SELECT user_name, department, name_exam, date_end, num_q_all FROM session "
                     "WHERE key = '" + session + "';");
    EXPECT_EQ(row["user_name"], "О'Нил А.Б.");
    EXPECT_EQ(row["department"], "ПСЧ-3");
    EXPECT_EQ(row["name_exam"], "Спасатель <b>3</b> класса");
    EXPECT_EQ(row["date_end"], "0.0");
    EXPECT_EQ(row["num_q_all"], "0");

    PanelMainTest* panel = m_frame->m_testPanel;
    EXPECT_TRUE(panel->IsShown());
    EXPECT_FALSE(m_frame->m_htmlView->IsShown());
    EXPECT_FALSE(panel->m_isLearning);
    EXPECT_EQ(panel->m_sessionKey, session);
    ASSERT_EQ(panel->m_test.size(), 2u);
    EXPECT_TRUE(panel->m_timeLabel->IsShown());
    EXPECT_TRUE(panel->m_countdown.IsRunning());
    EXPECT_EQ(panel->m_balls->States(), (std::vector<int>{0, 0}));

    AnswerCurrent(m_frame, true);
    row = SqlRow("SELECT num_q_all, num_q_ok FROM session WHERE key = '" + session + "';");
    EXPECT_EQ(row["num_q_all"], "1");
    EXPECT_EQ(row["num_q_ok"], "1");
    EXPECT_EQ(panel->m_balls->States(), (std::vector<int>{1, 0}));
    EXPECT_EQ(panel->m_balls->CurrentBall(), 1);

    AnswerCurrent(m_frame, false);
    EXPECT_FALSE(panel->IsShown());
    EXPECT_TRUE(m_frame->m_htmlView->IsShown());
    EXPECT_FALSE(panel->m_countdown.IsRunning());
    const wxString page = PageText(m_frame);
    EXPECT_NE(page.find(L"Зачет Вы сдали"), wxString::npos);
    EXPECT_NE(page.find(L"Итого ответов: верных - 1, неверных - 1"), wxString::npos);
    EXPECT_NE(page.find(L"Что бы закончить Зачет нажмите кнопку"), wxString::npos);
    // One row of four cells in pale green, one in pale red, none in pale yellow.
    EXPECT_EQ(CellsWithBackground(m_frame, wxColour(0xdd, 0xff, 0xdd)), 4);
    EXPECT_EQ(CellsWithBackground(m_frame, wxColour(0xff, 0xdd, 0xdd)), 4);
    EXPECT_EQ(CellsWithBackground(m_frame, wxColour(0xff, 0xff, 0xdd)), 0);

    row = SqlRow("SELECT num_q_all, num_q_ok, status, date_end > 2400000 AS ended FROM session "
                 "WHERE key = '" + session + "';");
    EXPECT_EQ(row["num_q_all"], "2");
    EXPECT_EQ(row["num_q_ok"], "1");
    EXPECT_EQ(row["status"], "1");
    EXPECT_EQ(row["ended"], "1");

    ClickLink(m_frame, "mainmenu");
    EXPECT_NE(PageText(m_frame).find(L"Этот режим предназначен для учебного тестирования."),
              wxString::npos);
}

TEST_F(TraineeFlowTest, CancellingThePersonalDataStartsNothing) {
    m_frame = StartProgram();
    m_frame->m_params["current_session_key"] = "previous";
    ClickLink(m_frame, "exam");
    wxTEST_DIALOG(ClickLink(m_frame, "start_exam:1"),
                  wxExpectDismissableModal<DialogEnterPersonal>(wxID_CANCEL));
    EXPECT_EQ(SessionCount(), "0");
    EXPECT_EQ(m_frame->m_params["current_session_key"], "previous");
    EXPECT_TRUE(m_frame->m_htmlView->IsShown());
    EXPECT_FALSE(m_frame->m_testPanel->IsShown());
}

TEST_F(TraineeFlowTest, LearningShowsTheTheoryAfterAWrongAnswerAndWritesNothing) {
    m_frame = StartProgram();
    // An examination first, then learning in the same run.
    StartExamination(L"Иванов");
    AnswerCurrent(m_frame, true);
    AnswerCurrent(m_frame, true);
    const std::string sessionsBefore = SqlValue("SELECT group_concat(key || ':' || num_q_all || "
                                                "':' || num_q_ok || ':' || status) FROM session;");

    ClickLink(m_frame, "learn");
    EXPECT_NE(PageText(m_frame).find(L"Добро пожаловать в режим обучения"), wxString::npos);
    ClickLink(m_frame, "start_exam:1");
    PanelMainTest* panel = m_frame->m_testPanel;
    EXPECT_TRUE(panel->m_isLearning);
    EXPECT_FALSE(panel->m_timeLabel->IsShown());
    EXPECT_FALSE(panel->m_countdown.IsRunning());
    ASSERT_EQ(panel->m_test.size(), 2u);

    // Skip the first, answer the second wrongly (theory shown), then the first comes back.
    const std::string first = panel->m_test[0].key;
    wxCommandEvent skip(wxEVT_BUTTON, panel->m_skipButton->GetId());
    skip.SetEventObject(panel->m_skipButton);
    panel->m_skipButton->ProcessWindowEvent(skip);
    EXPECT_EQ(panel->m_currentIndex, 1);
    EXPECT_EQ(panel->m_balls->States(), (std::vector<int>{3, 0}));

    const QuestionRecord second = panel->m_test[1];
    int rightNumber = 0;
    for (std::size_t k = 0; k < second.answers.size() && rightNumber == 0; ++k)
        if (second.answers[k].isRight)
            rightNumber = static_cast<int>(k) + 1;
    wxTEST_DIALOG(AnswerCurrent(m_frame, false),
                  ExpectTheory(second.answers[rightNumber - 1].text, rightNumber,
                               second.body_theory));
    EXPECT_EQ(panel->m_currentIndex, 0);
    EXPECT_EQ(panel->m_test[0].key, first);
    EXPECT_EQ(panel->m_balls->States(), (std::vector<int>{3, 2}));

    AnswerCurrent(m_frame, true);
    const wxString page = PageText(m_frame);
    EXPECT_EQ(page.find(L"Зачет Вы"), wxString::npos);
    EXPECT_NE(page.find(L"Итого ответов: верных - 1, неверных - 1"), wxString::npos);
    EXPECT_NE(page.find(L"Что бы закончить Обучение, нажмите"), wxString::npos);
    EXPECT_EQ(SqlValue("SELECT group_concat(key || ':' || num_q_all || ':' || num_q_ok || ':' || "
                       "status) FROM session;"),
              sessionsBefore);
}

TEST_F(TraineeFlowTest, CountdownExpiryClosesTheSessionWithTheFinalCounts) {
    m_frame = StartProgram();
    const std::string subject = AddSubject("Время");
    for (int i = 0; i < 10; ++i)
        AddQuestion(subject, "1;", "Вопрос " + std::to_string(i));
    // R = 5: the pass mark 5 passes, 6 fails.
    for (const auto& [passMark, status] : {std::pair<int, const char*>{5, "1"}, {6, "0"}}) {
        SCOPED_TRACE(passMark);
        const std::string exam = AddExam("Десять", 1, 10, "1", subject + ";", passMark);
        m_frame->m_params["type_test"] = "exam";
        wxTEST_DIALOG(ClickLink(m_frame, "start_exam:" + exam),
                      EnterName());
        PanelMainTest* panel = m_frame->m_testPanel;
        ASSERT_EQ(panel->m_test.size(), 10u);
        EXPECT_EQ(panel->m_secondsLeft, 60);
        EXPECT_EQ(panel->m_timeLabel->GetLabel(), "");
        for (int i = 0; i < 5; ++i)
            AnswerCurrent(m_frame, true);
        for (int i = 0; i < 2; ++i)
            AnswerCurrent(m_frame, false);

        wxTimerEvent tick(panel->m_countdown);
        panel->ProcessWindowEvent(tick);
        EXPECT_EQ(panel->m_timeLabel->GetLabel(), " 00:59 ");
        EXPECT_TRUE(panel->IsShown());
        panel->m_secondsLeft = 1;
        panel->ProcessWindowEvent(tick);
        EXPECT_FALSE(panel->IsShown());
        EXPECT_FALSE(panel->m_countdown.IsRunning());

        const std::string session = m_frame->m_params["current_session_key"].utf8_string();
        Row row = SqlRow("SELECT num_q_all, num_q_ok, status, date_end > 2400000 AS ended FROM "
                         "session WHERE key = '" + session + "';");
        EXPECT_EQ(row["num_q_all"], "10");
        EXPECT_EQ(row["num_q_ok"], "5");
        EXPECT_EQ(row["status"], status);
        EXPECT_EQ(row["ended"], "1");
        EXPECT_NE(PageText(m_frame).find(L"Итого ответов: верных - 5, неверных - 5"),
                  wxString::npos);
        EXPECT_EQ(CellsWithBackground(m_frame, wxColour(0xff, 0xff, 0xdd)), 3 * 4);
        EXPECT_EQ(CellsWithBackground(m_frame, wxColour(0xdd, 0xff, 0xdd)), 5 * 4);
    }
}

// GTK draws nothing in a fixed-size label too narrow for its text: three-digit minutes
// must fit the countdown.
TEST_F(TraineeFlowTest, CountdownShowsThreeDigitMinutes) {
    m_frame = StartProgram();
    const std::string exam = AddExam("Долгий", 120, 2, "1", "1;2;", 1);
    m_frame->m_params["type_test"] = "exam";
    wxTEST_DIALOG(ClickLink(m_frame, "start_exam:" + exam), EnterName());
    PanelMainTest* panel = m_frame->m_testPanel;
    wxTimerEvent tick(panel->m_countdown);
    panel->ProcessWindowEvent(tick);
    EXPECT_EQ(panel->m_timeLabel->GetLabel(), " 119:59 ");
    m_frame->Layout();
    panel->Layout();
    for (const wxString text : {" 119:59 ", " 999:59 "}) {
        EXPECT_GE(panel->m_timeLabel->GetClientSize().x, panel->m_timeLabel->GetTextExtent(text).x)
            << text;
    }
    EXPECT_GE(panel->m_timeLabel->GetClientSize().y,
              panel->m_timeLabel->GetTextExtent(" 119:59 ").y);
}

// A message box shown while an answer is being stored runs a nested event loop, in which
// the countdown can end the test. Nothing may be counted after that: the session row is
// closed with its final counts, and later clicks, ticks and finishes change nothing.
class TimeRunsOutDuringTheMessage
    : public wxExpectModalBase<wxMessageDialog, TimeRunsOutDuringTheMessage> {
public:
    explicit TimeRunsOutDuringTheMessage(PanelMainTest* panel) : m_panel(panel) {}

protected:
    int OnInvoked(wxMessageDialog* dialog) const override {
        EXPECT_EQ(dialog->GetMessage(), "Error sqlite3_exec");
        m_panel->m_secondsLeft = 1;
        wxTimerEvent tick(m_panel->m_countdown);
        m_panel->ProcessWindowEvent(tick);
        return wxID_OK;
    }

private:
    PanelMainTest* m_panel;
};

TEST_F(TraineeFlowTest, NothingIsCountedAfterTheTestHasFinished) {
    m_frame = StartProgram();
    const std::string subject = AddSubject("Время");
    for (int i = 0; i < 4; ++i)
        AddQuestion(subject, "1;", "Вопрос " + std::to_string(i));
    const std::string exam = AddExam("Четыре", 1, 4, "1", subject + ";", 1);
    m_frame->m_params["type_test"] = "exam";
    wxTEST_DIALOG(ClickLink(m_frame, "start_exam:" + exam), EnterName());
    PanelMainTest* panel = m_frame->m_testPanel;
    AnswerCurrent(m_frame, true);
    AnswerCurrent(m_frame, false);
    const std::string session = m_frame->m_params["current_session_key"].utf8_string();
    auto counts = [&] {
        return SqlValue("SELECT num_q_all || '/' || num_q_ok FROM session WHERE key = '" +
                        session + "';");
    };
    ASSERT_EQ(counts(), "2/1");

    // The store of the next right answer fails once, and its message is up when time runs out.
    CEngine::Get().Execute(
        "CREATE TEMP TRIGGER busy BEFORE UPDATE OF num_q_ok ON session "
        "WHEN NEW.date_end = OLD.date_end BEGIN SELECT RAISE(ABORT, 'busy'); END;");
    wxTEST_DIALOG(AnswerCurrent(m_frame, true), TimeRunsOutDuringTheMessage(panel),
                  ExpectMessage(wxString::FromUTF8(
                      "UPDATE session SET num_q_ok = num_q_ok + 1 WHERE key = '" + session + "';")));
    CEngine::Get().Execute("DROP TRIGGER busy;");
    EXPECT_FALSE(panel->IsShown());
    EXPECT_FALSE(panel->m_countdown.IsRunning());
    EXPECT_EQ(counts(), "4/2") << "closed with the counts of the result page, nothing after";
    EXPECT_NE(PageText(m_frame).find(L"Итого ответов: верных - 2, неверных - 2"), wxString::npos);

    // Later answers, skips, ticks and finishes are not handled.
    CEngine::Get().Execute("UPDATE session SET date_end = '1.5' WHERE key = '" + session + "';");
    const wxString page = PageText(m_frame);
    AnswerCurrent(m_frame, true);
    wxCommandEvent skip(wxEVT_BUTTON, panel->m_skipButton->GetId());
    skip.SetEventObject(panel->m_skipButton);
    panel->m_skipButton->ProcessWindowEvent(skip);
    wxTimerEvent tick(panel->m_countdown);
    panel->ProcessWindowEvent(tick);
    panel->FinishTest();
    EXPECT_EQ(counts(), "4/2");
    EXPECT_EQ(SqlValue("SELECT date_end FROM session WHERE key = '" + session + "';"), "1.5");
    EXPECT_EQ(PageText(m_frame), page);
    EXPECT_FALSE(panel->IsShown());
}

TEST_F(TraineeFlowTest, NoTimeEndsTheExaminationAtTheFirstTick) {
    m_frame = StartProgram();
    const std::string exam = AddExam("Без времени", 0, 2, "1", "1;2;", 1);
    m_frame->m_params["type_test"] = "exam";
    wxTEST_DIALOG(ClickLink(m_frame, "start_exam:" + exam), EnterName());
    PanelMainTest* panel = m_frame->m_testPanel;
    ASSERT_TRUE(panel->m_countdown.IsRunning());
    wxTimerEvent tick(panel->m_countdown);
    panel->ProcessWindowEvent(tick);
    EXPECT_FALSE(panel->IsShown());
    const Row row = SqlRow("SELECT num_q_all, num_q_ok, status FROM session WHERE key = '" +
                           m_frame->m_params["current_session_key"].utf8_string() + "';");
    EXPECT_EQ(row.at("num_q_all"), "2");
    EXPECT_EQ(row.at("num_q_ok"), "0");
    EXPECT_EQ(row.at("status"), "0");
    EXPECT_NE(PageText(m_frame).find(L"Зачет Вы не сдали"), wxString::npos);
    EXPECT_EQ(CellsWithBackground(m_frame, wxColour(0xff, 0xff, 0xdd)), 2 * 4);
}

TEST_F(TraineeFlowTest, AssemblyFailureReturnsToTheMainPage) {
    m_frame = StartProgram();
    ClickLink(m_frame, "learn");
    wxTEST_DIALOG(ClickLink(m_frame, "start_exam:999"),
                  ExpectMessage(L"Ошибка инициализации экзамена!"));
    EXPECT_FALSE(m_frame->m_testPanel->IsShown());
    EXPECT_NE(PageText(m_frame).find(L"Этот режим предназначен для учебного тестирования."),
              wxString::npos);

    const std::string exam = AddExam("Пустой", 5, 3, "1", "", 1);
    ClickLink(m_frame, "learn");
    wxTEST_DIALOG(ClickLink(m_frame, "start_exam:" + exam),
                  ExpectMessage(L"Недостаточно вопросов в базе для проведения экзамена!"));
    EXPECT_FALSE(m_frame->m_testPanel->IsShown());
}

TEST_F(TraineeFlowTest, QuestionPanelRebuildsItsAnswerButtons) {
    m_frame = StartProgram();
    PanelMainTest* panel = m_frame->m_testPanel;
    std::vector<wxButton*> placeholders = AnswerButtons(m_frame);
    ASSERT_EQ(placeholders.size(), 3u);
    EXPECT_EQ(placeholders[0]->GetName(), "ID_BUTTON3");

    const std::string subject = AddSubject("Кнопки");
    CEngine::Get().Execute(CEngine::FromUtf8(
        "INSERT INTO question(body, body_ans, arr_key_category, key_subj) VALUES('Пять', "
        "'$zqBeginAnswer$0a$zqBeginAnswer$0b$zqBeginAnswer$0c$zqBeginAnswer$0d$zqBeginAnswer$1e', "
        "'1;', '" + subject + "');"));
    const std::string exam = AddExam("Кнопки", 5, 1, "1", subject + ";", 1);
    ClickLink(m_frame, "learn");
    ClickLink(m_frame, "start_exam:" + exam);
    std::vector<wxButton*> buttons = AnswerButtons(m_frame);
    ASSERT_EQ(buttons.size(), 5u);
    EXPECT_EQ(buttons[4]->GetLabel(), L"Ответ № 5");
    EXPECT_EQ(buttons[4]->GetName(), "ID_BUTTON_ANS");
    EXPECT_EQ(panel->FindWindow("ID_BUTTON3"), nullptr);
    EXPECT_EQ(panel->m_answerButtonIds.size(), 5u);
    const auto idsOf = [](const std::vector<wxWindowIDRef>& refs) {
        std::vector<wxWindowID> values;
        for (const wxWindowIDRef& ref : refs)
            values.push_back(ref.GetValue());
        return values;
    };
    const std::vector<wxWindowID> ids = idsOf(panel->m_answerButtonIds);

    // The supplied exam's questions have two or three answers: fewer buttons, same ids.
    ClickLink(m_frame, "learn");
    ClickLink(m_frame, "start_exam:1");
    buttons = AnswerButtons(m_frame);
    EXPECT_EQ(buttons.size(), panel->m_test[0].answers.size());
    EXPECT_EQ(idsOf(panel->m_answerButtonIds), ids);
    EXPECT_EQ(buttons[0]->GetId(), ids[0]);
    const int current = panel->m_currentIndex;
    if (panel->m_test[current].answers[0].isRight)
        ClickButton(buttons[0]);
    else
        wxTEST_DIALOG(ClickButton(buttons[0]),
                      wxExpectDismissableModal<DialogShowTheory>(wxID_CANCEL));
    EXPECT_EQ(panel->m_test[current].answerState, 0);
}

TEST_F(TraineeFlowTest, QuestionPictureIsShownFromATemporaryFile) {
    m_frame = StartProgram();
    // A 1x1 PNG as the editor stores it: upper-case hexadecimal.
    const std::string png =
        "89504E470D0A1A0A0000000D49484452000000010000000108060000001F15C4890000000D4944415478"
        "9C63F8CFC0F01F00050001FF89993D1D0000000049454E44AE426082";
    const std::string subject = AddSubject("Картинки");
    AddQuestion(subject, "1;", "С картинкой", png);
    const std::string exam = AddExam("Картинки", 5, 1, "1", subject + ";", 1);
    const auto before = testenv::TempFilesWithPrefix();
    ClickLink(m_frame, "learn");
    ClickLink(m_frame, "start_exam:" + exam);
    std::string picture;
    for (const std::string& name : testenv::TempFilesWithPrefix())
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".bmp") == 0)
            picture = name;
    ASSERT_FALSE(picture.empty());
    std::ifstream in(testenv::TempFolder() / picture, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(bytes.str().size(), png.size() / 2);
    EXPECT_EQ(bytes.str().substr(1, 3), "PNG");
    EXPECT_GT(testenv::TempFilesWithPrefix().size(), before.size());
}

// A damaged picture (one that came from a peer, say) must not stop the trainee with the
// toolkit's message: the question is shown without it.
TEST_F(TraineeFlowTest, QuestionWithADamagedPictureIsShownWithoutItAndNothingIsReported) {
    m_frame = StartProgram();
    // Not a picture at all, and a PNG signature and header with nothing after them.
    const std::string pictures[] = {std::string(128, '7'),
                                    "89504E470D0A1A0A0000000D4948445200000001000000010806000000"};
    const std::string subject = AddSubject("Повреждённые картинки");
    for (const std::string& picture : pictures)
        AddQuestion(subject, "1;", "Вопрос с повреждённой картинкой", picture);
    const std::string exam = AddExam("Повреждённые картинки", 5, 2, "1", subject + ";", 1);
    testenv::RecordedErrors recorded;
    ClickLink(m_frame, "learn");
    ClickLink(m_frame, "start_exam:" + exam);
    PanelMainTest* panel = m_frame->m_testPanel;
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->m_test.size(), 2u);
    const wxString first = panel->m_questionView->ToText();
    ClickButton(AnswerButtons(m_frame)[panel->m_test[panel->m_currentIndex].answers[0].isRight ? 0 : 1]);
    const wxString second = panel->m_questionView->ToText();
    EXPECT_TRUE(recorded.Messages().empty()) << recorded.Messages().front();
    EXPECT_NE(first.find(L"Вопрос с повреждённой картинкой"), wxString::npos) << first;
    EXPECT_NE(second.find(L"Вопрос с повреждённой картинкой"), wxString::npos) << second;
}

TEST_F(TraineeFlowTest, LibraryDocumentOpensAsACopyInTheTemporaryFolder) {
    m_frame = StartProgram();
    std::vector<wxString> opened;
    platform::SetDocumentOpenerForTests([&](const wxString& path) {
        opened.push_back(path);
        return true;
    });

    ClickLink(m_frame, "books");
    EXPECT_NE(PageText(m_frame).find(L"Разделы справочной"), wxString::npos);
    EXPECT_NE(PageText(m_frame).find(L"Учебник О'Нила"), wxString::npos);

    const std::string bookKey =
        SqlValue("SELECT key FROM book WHERE title = 'Учебник О''Нила';");
    ClickLink(m_frame, "go_book_mark:" + bookKey);
    EXPECT_EQ(m_frame->m_params["book_title"], L"Учебник О'Нила");
    EXPECT_NE(PageText(m_frame).find(L"Первая помощь"), wxString::npos);

    ClickLink(m_frame, "go_book:" + bookKey);
    ClickLink(m_frame, "go_book:" + bookKey);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_NE(opened[0], opened[1]);
    const std::string file = SqlValue("SELECT file FROM book WHERE key = '" + bookKey + "';");
    ASSERT_FALSE(file.empty());
    std::ifstream original(DbFiles() / file, std::ios::binary);
    std::ostringstream originalText;
    originalText << original.rdbuf();
    EXPECT_FALSE(originalText.str().empty());
    for (const wxString& path : opened) {
        const wxFileName name(path);
        EXPECT_EQ(name.GetPath(), wxString(testenv::TempFolder().string()));
        EXPECT_TRUE(name.GetFullName().StartsWith("zq_"));
        EXPECT_TRUE(name.GetFullName().EndsWith(wxString::FromUTF8(file)));
        EXPECT_GT(name.GetFullName().length(), file.size() + 3);
        std::ifstream copy(path.utf8_string(), std::ios::binary);
        std::ostringstream copyText;
        copyText << copy.rdbuf();
        EXPECT_EQ(copyText.str(), originalText.str());
    }
}

TEST_F(TraineeFlowTest, CraftedLinksAndFileNamesReachNothingOutside) {
    m_frame = StartProgram();
    std::vector<wxString> opened;
    platform::SetDocumentOpenerForTests([&](const wxString& path) {
        opened.push_back(path);
        return true;
    });

    // A quote in a key is data, not SQL: no row matches and the program goes on.
    m_frame->m_params["book_title"] = L"Законы";
    ClickLink(m_frame, "go_book_mark:1' OR '1'='1");
    EXPECT_EQ(m_frame->m_params["book_title"], L"Законы");
    ClickLink(m_frame, "go_book:1' OR '1'='1");
    EXPECT_TRUE(opened.empty());

    // A stored file name with a folder in it is neither copied nor opened.
    for (const char* file : {"../datax.dat", "/etc/passwd", "..", "sub/law.html"}) {
        CEngine::Get().Execute(CEngine::FromUtf8(
            std::string("INSERT INTO book(title, name, file) VALUES('Опасные', 'Файл', '") + file +
            "');"));
        ClickLink(m_frame, "go_book:" + SqlValue("SELECT MAX(key) FROM book;"));
    }
    EXPECT_TRUE(opened.empty());
}

}  // namespace

namespace {

using namespace trainee;

class TraineePagesTest : public testenv::ProgramFolderTest {
protected:
    void TearDown() override {
        if (m_frame != nullptr)
            m_frame->Destroy();
        ProgramFolderTest::TearDown();
    }
    rovaxFrame* m_frame = nullptr;
};

TEST_F(TraineePagesTest, QualificationListLinksEveryLiveExam) {
    m_frame = StartProgram();
    const std::string second = AddExam("Второй", 5, 1, "1", "1;", 1);
    const std::string deleted = AddExam("Удалённый", 5, 1, "1", "1;", 1);
    CEngine::Get().Execute("UPDATE exam SET flag_deleted = 1 WHERE key = '" + deleted + "';");
    for (const char* mode : {"learn", "exam"}) {
        SCOPED_TRACE(mode);
        ClickLink(m_frame, mode);
        EXPECT_EQ(PageLinks(m_frame),
                  (std::vector<wxString>{"start_exam:1", "start_exam:" + second, "mainmenu"}));
        EXPECT_EQ(PageText(m_frame).find(L"Удалённый"), wxString::npos);
    }

    // With no exams: the header bar, the closing bar and the way back.
    CEngine::Get().Execute("UPDATE exam SET flag_deleted = 1;");
    ClickLink(m_frame, "learn");
    EXPECT_EQ(PageLinks(m_frame), std::vector<wxString>{"mainmenu"});
    const wxString text = PageText(m_frame);
    const size_t header = text.find(L"Квалификация");
    ASSERT_NE(header, wxString::npos);
    EXPECT_TRUE(text.Mid(header + 12).Strip(wxString::leading).StartsWith("-")) << text;
}

TEST_F(TraineePagesTest, SectionsGroupBooksByTitleAndListThemInKeyOrder) {
    m_frame = StartProgram();
    const std::string lawKey = SqlValue("SELECT key FROM book WHERE title = 'Законы';");
    const std::string textbookKey = SqlValue("SELECT key FROM book WHERE title = 'Учебник О''Нила';");
    CEngine::Get().Execute(CEngine::FromUtf8(
        "INSERT INTO book(title, name, file) VALUES('Законы', 'Второй закон', 'law.html');"));
    const std::string secondLaw = SqlValue("SELECT MAX(key) FROM book;");

    ClickLink(m_frame, "books");
    EXPECT_EQ(PageLinks(m_frame),
              (std::vector<wxString>{"go_book_mark:" + lawKey, "go_book_mark:" + textbookKey,
                                     "mainmenu"}));
    ClickLink(m_frame, "go_book_mark:" + lawKey);
    EXPECT_EQ(PageLinks(m_frame),
              (std::vector<wxString>{"go_book:" + lawKey, "go_book:" + secondLaw, "books"}));
    EXPECT_NE(PageText(m_frame).find(L"Список материалов"), wxString::npos);

    // A section whose book has gone keeps the previous title.
    CEngine::Get().Execute("UPDATE book SET flag_deleted = 1 WHERE key = '" + textbookKey + "';");
    ClickLink(m_frame, "go_book_mark:" + textbookKey);
    EXPECT_EQ(m_frame->m_params["book_title"], L"Законы");

    // With no books: the heading and the way back only.
    CEngine::Get().Execute("UPDATE book SET flag_deleted = 1;");
    ClickLink(m_frame, "books");
    EXPECT_EQ(PageLinks(m_frame), std::vector<wxString>{"mainmenu"});
}

}  // namespace
