// Two stations of the real program and a real server process on 127.0.0.1: a question
// edited in the question editor of station A is asked on station B's learning page.
#include "AdminTestSupport.h"
#include "ServerProcess.h"
#include "TraineeTestSupport.h"

#include "app/rovaxFrame.h"
#include "content/DialogAddEditQuestion.h"
#include "content/DialogListQuestions.h"
#include "testing/PanelMainTest.h"

#include <wx/html/htmlwin.h>

#include <chrono>
#include <thread>

namespace {

using namespace testenv;
using trainee::ClickLink;
using trainee::StartProgram;

class ServerEndToEnd : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        ASSERT_TRUE(m_server.AddStation("Класс А", "пароль А"));
        ASSERT_TRUE(m_server.AddStation("Класс Б", "пароль Б"));
        ASSERT_TRUE(m_server.Start()) << m_server.Log();
        CEngine::Get().CloseDatabase();
    }
    void TearDown() override {
        if (m_frame != nullptr)
            m_frame->Destroy();
        m_server.Stop();
        DatabaseTest::TearDown();
    }

    // Starts the program from the supplied data file as the named station of the server.
    void StartStation(const std::string& name, const std::string& password) {
        if (m_frame != nullptr) {
            m_frame->Destroy();
            PumpEvents(50);
            CEngine::Get().CloseDatabase();
        }
        m_frame = StartProgram();
        CEngine& engine = CEngine::Get();
        const auto set = [&](const char* param, const std::string& value) {
            engine.Execute(wxString::FromUTF8("REPLACE INTO sett(param, value) VALUES('" + std::string(param) +
                                              "', '" + value + "');"));
        };
        set("server_address", "127.0.0.1");
        set("server_port", std::to_string(m_server.Port()));
        set("prog_name", name);
        set("server_password", password);
        engine.LoadSettings();
        m_frame->ConnectToServer();
    }

    // Runs the event loop until the server's log has grown by a line containing `text`.
    bool WaitForLog(const std::string& text, std::size_t from, int milliseconds = 30000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end) {
            PumpEvents(50);
            if (m_server.Log().find(text, from) != std::string::npos)
                return true;
        }
        return false;
    }

    ServerProcess m_server;
    rovaxFrame* m_frame = nullptr;
};

TEST_F(ServerEndToEnd, AQuestionEditedAtStationAIsAskedAtStationB) {
    StartStation("Класс А", "пароль А");
    ASSERT_TRUE(WaitForLog("station \"Класс А\": stored", 0)) << m_server.Log();
    PumpEvents(1500);  // the rest of the first exchange

    std::size_t mark = m_server.Log().size();
    {
        DialogListQuestions list(nullptr);
        ASSERT_GE(list.GetList()->GetItemCount(), 1);
        SelectRow(list, 0);
        wxTEST_DIALOG(list.DoEdit(), AnswerDialog<DialogAddEditQuestion>([](DialogAddEditQuestion* dialog) {
                          Child<wxTextCtrl>(dialog, "ID_TEXTCTRL1")->SetValue(L"Исправлено на станции А");
                          return ClickButton(dialog, wxID_OK);
                      }));
    }
    ASSERT_TRUE(WaitForLog("station \"Класс А\": stored 1 of 1 question rows", mark)) << m_server.Log();

    mark = m_server.Log().size();
    StartStation("Класс Б", "пароль Б");
    ASSERT_TRUE(WaitForLog("station \"Класс Б\": keys", mark)) << m_server.Log();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Value(L"SELECT count(*) FROM question WHERE body = 'Исправлено на станции А';") != "1" &&
           std::chrono::steady_clock::now() < end)
        PumpEvents(50);
    ASSERT_EQ(Value(L"SELECT count(*) FROM question WHERE body = 'Исправлено на станции А';"), "1")
        << m_server.Log();

    // The trainee's learning test of the exam shows the edited question.
    ClickLink(m_frame, "learn");
    ClickLink(m_frame, "start_exam:1");
    PanelMainTest* panel = m_frame->m_testPanel;
    ASSERT_TRUE(panel->IsShown());
    bool asked = false;
    for (const QuestionRecord& question : panel->m_test)
        asked = asked || question.body == L"Исправлено на станции А";
    EXPECT_TRUE(asked);
    if (panel->m_test[panel->m_currentIndex].body == L"Исправлено на станции А")
        EXPECT_NE(panel->m_questionView->ToText().Find(L"Исправлено на станции А"), wxNOT_FOUND);
}

}  // namespace
