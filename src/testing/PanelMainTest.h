// The panel in which a test is taken: the balls of the questions, the time left, the
// current question, one button per answer and "Пропустить".
#pragma once

#include "testing/QuestionRecord.h"
#include "testing/TestAssembly.h"

#include <wx/panel.h>
#include <wx/timer.h>
#include <wx/windowid.h>

#include <string>
#include <vector>

class wxBoxSizer;
class wxButton;
class wxFlexGridSizer;
class wxHtmlWindow;
class wxStaticText;
class zqStaticBalls;

class PanelMainTest : public wxPanel {
public:
    PanelMainTest(wxWindow* parent, wxWindowID id = wxID_ANY,
                  const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    ~PanelMainTest() override;

    // Assembles the test of m_examKey and shows its first question, or reports why it
    // cannot and goes back to the main page.
    void InitTest();
    // Shows the question at m_currentIndex; ends the test when it is -1.
    void ShowQuestion();
    void FinishTest();

    // The run of the current test.
    std::string m_examKey;
    std::string m_sessionKey;
    bool m_isLearning = true;
    int m_currentIndex = -1;
    int m_secondsLeft = 0;
    // Set by FinishTest: no answer, skip, tick or second finish is handled after it.
    bool m_isFinished = false;
    wxTimer m_countdown;
    // Held as references: the buttons come and go with the questions, and where the toolkit
    // counts the users of its generated ids, the last button destroyed would free its id.
    std::vector<wxWindowIDRef> m_answerButtonIds;

    TestParameters m_testParams;
    std::vector<assembly::PoolEntry> m_pool;
    std::vector<QuestionRecord> m_test;

    zqStaticBalls* m_balls = nullptr;
    wxStaticText* m_timeLabel = nullptr;
    wxHtmlWindow* m_questionView = nullptr;
    wxStaticText* m_promptLabel = nullptr;
    wxButton* m_skipButton = nullptr;
    wxBoxSizer* m_answerSizer = nullptr;
    wxFlexGridSizer* m_mainSizer = nullptr;

    void OnAnswerClick(wxCommandEvent& event);
    void OnSkipClick(wxCommandEvent& event);
    void OnTimer(wxTimerEvent& event);

private:
    // Wide enough for the countdown of a three-digit number of minutes.
    static wxSize CountdownLabelSize(wxWindow* label);
    void ReportFailure(const wxString& message);
    // Writes the question's picture to a new temporary file; empty when it cannot.
    wxString WritePictureFile(const std::string& pictureHex);
    void RebuildAnswerButtons(std::size_t count);
    void ShowTheory(const QuestionRecord& question);
};
