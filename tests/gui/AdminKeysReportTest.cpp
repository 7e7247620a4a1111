// Every change made through the administration lists is reported to the synchronisation
// server at once with the tables' keys.
#include "AdminTestSupport.h"
#include "ScriptedPeer.h"

#include "access/DialogAddEditOperator.h"
#include "access/DialogListOperators.h"
#include "app/DialogSplash.h"
#include "app/rovaxFrame.h"
#include "content/DialogAddEditExam.h"
#include "content/DialogListBooks.h"
#include "content/DialogListCategory.h"
#include "content/DialogListExams.h"
#include "content/DialogListQuestions.h"
#include "content/DialogListSubjects.h"

#include <functional>

namespace {

using namespace testenv;

class AdminKeysReportTest : public ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        wxTEST_DIALOG(m_frame = new rovaxFrame(nullptr, wxID_ANY),
                      wxExpectDismissableModal<DialogSplash>(wxID_CANCEL));
    }
    void TearDown() override {
        m_frame->Destroy();
        ProgramFolderTest::TearDown();
    }
    rovaxFrame* m_frame = nullptr;
};

TEST_F(AdminKeysReportTest, EveryListChangeReportsTheKeys) {
    ScriptedPeer peer;
    CEngine& engine = CEngine::Get();
    engine.Execute("REPLACE INTO sett(param, value) VALUES('server_address', '127.0.0.1');");
    engine.Execute(wxString::Format("REPLACE INTO sett(param, value) VALUES('server_port', '%d');",
                                    peer.Port()));
    m_frame->ConnectToServer();
    // The greeting and the first report.
    ASSERT_TRUE(WaitUntil(peer, [&] { return peer.m_received.size() >= 2; }));
    PumpEvents(200);
    peer.Poll();

    struct Change {
        const char* what;
        std::function<void()> act;
        const char* list;      // the report's entry that shows the change
        const char* expected;  // its value afterwards
    };
    const Change changes[] = {
        {"category added",
         [] {
             DialogListCategory list(nullptr);
             wxTEST_DIALOG(list.DoAdd(), TypeInTextEntry(L"Новая категория",
                                                          L"Введите название категории", "",
                                                          L"Третья"));
         },
         "keys_category", "1;2;3"},
        {"theme deleted",
         [] {
             DialogListSubjects list(nullptr);
             SelectRow(list, 1);
             wxTEST_DIALOG(list.DoDelete(),
                           ExpectMessage(L"Вы уверены, что хотите удалить тему?", wxID_YES));
         },
         "keys_subject", "1;2"},  // a deleted row stays, flagged, with a new stamp
        {"exam edited",
         [] {
             DialogListExams list(nullptr);
             SelectRow(list, 0);
             wxTEST_DIALOG(list.DoEdit(),
                           AnswerDialog<DialogAddEditExam>([](DialogAddEditExam* dialog) {
                               return ClickButton(dialog, wxID_OK);
                           }));
         },
         "keys_exam", "1"},
        {"question deleted",
         [] {
             DialogListQuestions list(nullptr);
             SelectRow(list, 0);
             wxTEST_DIALOG(list.DoDelete(),
                           ExpectMessage(L"Вы уверены, что хотите удалить вопорс?", wxID_YES));
         },
         "keys_question", "1;2"},
        {"book deleted",
         [] {
             DialogListBooks list(nullptr);
             SelectRow(list, 0);
             wxTEST_DIALOG(list.DoDelete(),
                           ExpectMessage(L"Вы уверены, что хотите удалить книгу?", wxID_YES));
         },
         "keys_book", "1;2"},
        {"operator added",
         [] {
             DialogListOperators list(nullptr);
             wxTEST_DIALOG(list.DoAdd(),
                           AnswerDialog<DialogAddEditOperator>([](DialogAddEditOperator* dialog) {
                               Child<wxTextCtrl>(dialog, "ID_TEXTCTRL1")->SetValue("B");
                               Child<wxTextCtrl>(dialog, "ID_TEXTCTRL2")->SetValue("pw");
                               return ClickButton(dialog, wxID_OK);
                           }));
         },
         "keys_operator", "1;2"},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        const std::size_t seen = peer.m_received.size();
        change.act();
        ASSERT_TRUE(WaitUntil(peer, [&] { return peer.m_received.size() > seen; }))
            << "no report";
        PeerMessage report = peer.m_received[seen];
        EXPECT_EQ(report.Target(), "keys");
        EXPECT_EQ(report.header[change.list], change.expected);
    }
}

}  // namespace
