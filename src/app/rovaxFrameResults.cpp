// The result page after a test; it also closes the session row of an examination.
#include "app/rovaxFrame.h"

#include "engine/CEngine.h"
#include "testing/PanelMainTest.h"
#include "testing/TestPages.h"
#include "testing/TestRun.h"

#include <wx/html/htmlwin.h>
#include <wx/sizer.h>

void rovaxFrame::ShowTestResults() {
    m_contentSizer->Clear(false);
    m_testPanel->Hide();
    m_htmlView->Show();

    const std::vector<QuestionRecord>& test = m_testPanel->m_test;
    const int passMark = m_testPanel->m_testParams.num_q_ok;
    const int right = run::CountRight(test);
    const int total = static_cast<int>(test.size());
    const bool isExam = m_params["type_test"] == "exam";
    if (isExam) {
        CEngine& engine = CEngine::Get();
        Rows ignored;
        engine.Query(CEngine::FromUtf8(run::SessionFinishStatement(
                         total, right, run::IsPassed(right, passMark),
                         m_params["current_session_key"].utf8_string())),
                     ignored);
        engine.SendKeys();
    }
    const wxString page = pages::BuildResultPage(test, passMark, isExam, CEngine::GetExeFolder());

    Freeze();
    m_htmlView->SetPage(page);
    m_contentSizer->Add(m_htmlView, 1, wxEXPAND, 0);
    m_contentSizer->Layout();
    Thaw();
    Refresh();
}
