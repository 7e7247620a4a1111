#include "testing/PanelMainTest.h"

#include "engine/CEngine.h"
#include "engine/DesignSize.h"
#include "engine/MainWindowPages.h"
#include "engine/Platform.h"
#include "testing/DialogShowTheory.h"
#include "testing/TestLoader.h"
#include "testing/TestPages.h"
#include "testing/TestRun.h"
#include "testing/zqStaticBalls.h"

#include <wx/button.h>
#include <wx/file.h>
#include <wx/frame.h>
#include <wx/html/htmlwin.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>
#include <climits>

namespace {
MainWindowPages* MainWindow() {
    return dynamic_cast<MainWindowPages*>(CEngine::Get().m_parent);
}

wxFont ButtonFont(wxFontWeight weight) {
    return wxFont(14, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, weight);
}
}  // namespace

PanelMainTest::PanelMainTest(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                             const wxSize& size) {
    Create(parent, id, pos, size.IsFullySpecified() ? size : wxSize(423, 111), wxTAB_TRAVERSAL,
           "wxID_ANY");

    m_mainSizer = new wxFlexGridSizer(0, 1, 0, 0);
    m_mainSizer->AddGrowableCol(0);
    m_mainSizer->AddGrowableRow(1);

    auto* topBox = new wxBoxSizer(wxHORIZONTAL);
    m_balls = new zqStaticBalls(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                wxBORDER_STATIC, "ID_STATICTEXT1");
    topBox->Add(m_balls, 1, wxEXPAND, 0);
    m_timeLabel = new wxStaticText(this, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                   wxSize(73, 23),
                                   wxBORDER_STATIC | wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE,
                                   "ID_STATICTEXT3");
    m_timeLabel->SetFont(wxFont(14, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD));
    // 73 pixels hold " 59:59 " only; exams run to 120 minutes and more, and GTK draws
    // nothing at all in a fixed-size label too narrow for its text.
    m_timeLabel->SetInitialSize(CountdownLabelSize(m_timeLabel));
    topBox->Add(m_timeLabel, 0, wxLEFT, 5);
    m_mainSizer->Add(topBox, 1, wxALL | wxEXPAND, 5);

    m_questionView = new wxHtmlWindow(this, wxID_ANY, wxDefaultPosition,
                                      designsize::Scaled(this, wxSize(564, 274)),
                                      wxHW_SCROLLBAR_AUTO | wxBORDER_STATIC, "ID_HTMLWINDOW1");
    m_mainSizer->Add(m_questionView, 1, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 5);

    auto* bottom = new wxFlexGridSizer(0, 1, 0, 0);
    bottom->AddGrowableCol(0);
    m_promptLabel = new wxStaticText(this, wxID_ANY, _(L"Выберите вариант ответа"),
                                     wxDefaultPosition, wxDefaultSize, 0, "ID_STATICTEXT2");
    m_promptLabel->SetFont(wxFont(20, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD));
    bottom->Add(m_promptLabel, 1, wxLEFT | wxRIGHT | wxBOTTOM | wxALIGN_CENTER_HORIZONTAL, 8);

    m_answerSizer = new wxBoxSizer(wxHORIZONTAL);
    const char* placeholderNames[] = {"ID_BUTTON3", "ID_BUTTON4", "ID_BUTTON5"};
    for (int k = 0; k < 3; ++k) {
        auto* placeholder = new wxButton(this, wxID_ANY, wxString::Format(_(L"Ответ № %d"), k + 1),
                                         wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                                         placeholderNames[k]);
        placeholder->SetFont(ButtonFont(wxFONTWEIGHT_NORMAL));
        m_answerSizer->Add(placeholder, 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    }
    bottom->Add(m_answerSizer, 1, wxALL | wxALIGN_CENTER_HORIZONTAL, 0);

    auto* skipBox = new wxBoxSizer(wxHORIZONTAL);
    m_skipButton = new wxButton(this, wxID_ANY, _(L"Пропустить"), wxDefaultPosition,
                                wxDefaultSize, 0, wxDefaultValidator, "ID_BUTTON1");
    m_skipButton->SetFont(ButtonFont(wxFONTWEIGHT_NORMAL));
    skipBox->Add(m_skipButton, 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    bottom->Add(skipBox, 1, wxALL | wxALIGN_CENTER_HORIZONTAL, 0);
    m_mainSizer->Add(bottom, 1, wxALL | wxEXPAND, 0);

    SetSizer(m_mainSizer);
    m_mainSizer->Fit(this);
    m_mainSizer->SetSizeHints(this);

    const wxWindowID timerId = wxWindow::NewControlId();
    m_countdown.SetOwner(this, timerId);
    m_skipButton->Bind(wxEVT_BUTTON, &PanelMainTest::OnSkipClick, this);
    Bind(wxEVT_TIMER, &PanelMainTest::OnTimer, this, timerId);
}

wxSize PanelMainTest::CountdownLabelSize(wxWindow* label) {
    const wxSize text = label->GetTextExtent(run::TimeLeftText(999 * 60 + 59));
    const wxSize border = label->GetSize() - label->GetClientSize();
    wxSize size(text.x + border.x + 8, text.y + border.y);
    size.IncTo(wxSize(73, 23));
    return size;
}

PanelMainTest::~PanelMainTest() {
    m_countdown.Stop();
}

void PanelMainTest::InitTest() {
    if (m_isLearning) {
        m_timeLabel->Hide();
    } else {
        m_timeLabel->SetLabel(wxEmptyString);
        m_timeLabel->Show();
    }
    m_currentIndex = -1;

    switch (assembly::AssembleTest(m_examKey, m_testParams, m_pool, m_test)) {
    case assembly::Outcome::ExamError:
        ReportFailure(_(L"Ошибка инициализации экзамена!"));
        return;
    case assembly::Outcome::NotEnoughQuestions:
        ReportFailure(_(L"Недостаточно вопросов в базе для проведения экзамена!"));
        return;
    case assembly::Outcome::Ready:
        break;
    }

    m_currentIndex = 0;
    m_isFinished = false;
    if (!m_isLearning) {
        // A received exam may hold any time: its seconds must not overflow.
        const long long seconds = 60LL * m_testParams.timeout;
        m_secondsLeft = static_cast<int>(std::min<long long>(seconds, INT_MAX));
        m_countdown.Start(1000);
    }
    ShowQuestion();
}

void PanelMainTest::ReportFailure(const wxString& message) {
    CEngine::Get().ShowMessage(this, message, _(L"Внимание"), 0);
    if (MainWindowPages* pages = MainWindow())
        pages->ShowMainPage();
}

wxString PanelMainTest::WritePictureFile(const std::string& pictureHex) {
    // One file whose name ends with ".bmp"; the HTML view tells the format by the bytes.
    const wxString path = platform::CreateTempFile("zq_", ".bmp");
    if (path.empty())
        return wxString();
    wxFile file;
    if (!file.Open(path, wxFile::write))
        return wxString();
    std::vector<unsigned char> bytes(pictureHex.size() / 2);
    CEngine::HexDecode(pictureHex, bytes.data());
    file.Write(bytes.data(), bytes.size());
    file.Close();
    return path;
}

void PanelMainTest::ShowQuestion() {
    if (m_isFinished)
        return;
    if (m_currentIndex == -1) {
        FinishTest();
        return;
    }
    if (m_currentIndex < 0 || m_currentIndex >= static_cast<int>(m_test.size()))
        return;

    m_balls->SetStates(run::BallStates(m_test), m_currentIndex);

    const QuestionRecord question = m_test[m_currentIndex];
    const wxString picturePath =
        question.picture.empty() ? wxString() : WritePictureFile(question.picture);
    {
        // A stored picture the toolkit cannot read (damaged, or not a picture at all) is
        // left off the page: the toolkit would otherwise stop the trainee with its own
        // message, in English, on every showing of the question.
        wxLogNull quiet;
        m_questionView->SetPage(pages::BuildQuestionPage(question, m_currentIndex + 1, picturePath));
    }

    RebuildAnswerButtons(question.answers.size());
    m_answerSizer->Layout();
    m_mainSizer->Layout();
    Refresh();
}

void PanelMainTest::RebuildAnswerButtons(std::size_t count) {
    m_answerSizer->Clear(true);
    for (std::size_t k = 0; k < count; ++k) {
        if (k >= m_answerButtonIds.size()) {
            const wxWindowID id = wxWindow::NewControlId();
            m_answerButtonIds.emplace_back(id);
            // The buttons come and go with every question; their clicks reach the panel.
            Bind(wxEVT_BUTTON, &PanelMainTest::OnAnswerClick, this, id);
        }
        auto* button = new wxButton(this, m_answerButtonIds[k],
                                    wxString::Format(_(L"Ответ № %d"), static_cast<int>(k) + 1),
                                    wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                                    "ID_BUTTON_ANS");
        button->SetFont(ButtonFont(wxFONTWEIGHT_BOLD));
        button->SetForegroundColour(wxColour(200, 0, 0));
        m_answerSizer->Add(button, 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    }
}

void PanelMainTest::ShowTheory(const QuestionRecord& question) {
    DialogShowTheory dialog(this);
    int number = 0;
    if (const AnswerRecord* right = run::FirstRightAnswer(question, number)) {
        dialog.m_answerText = right->text;
        dialog.m_answerNumber = number;
    }
    dialog.m_theoryText = question.body_theory;
    dialog.ShowModal();
}

// A message box (the theory, a failed statement) runs a nested event loop in which the
// countdown can end the test: from then on nothing of this answer is counted.
void PanelMainTest::OnAnswerClick(wxCommandEvent& event) {
    if (m_isFinished || m_currentIndex < 0 || m_currentIndex >= static_cast<int>(m_test.size()))
        return;
    int answer = -1;
    for (std::size_t k = 0; k < m_answerButtonIds.size(); ++k)
        if (m_answerButtonIds[k].GetValue() == event.GetId())
            answer = static_cast<int>(k);

    QuestionRecord& question = m_test[m_currentIndex];
    question.answerState = answer;
    if (run::IsValidAnswer(question, answer)) {
        if (m_isLearning && !question.answers[answer].isRight)
            ShowTheory(question);
        for (const std::string& statement :
             run::StatementsForAnswer(question, answer, m_isLearning, m_sessionKey)) {
            if (m_isFinished)
                return;  // the session row is closed with its final counts
            CEngine::Get().ExecuteUtf8(statement);
        }
    }
    if (m_isFinished)
        return;
    m_currentIndex = run::NextAfterAnswer(m_test, m_currentIndex);
    ShowQuestion();
}

void PanelMainTest::OnSkipClick(wxCommandEvent&) {
    if (m_isFinished || m_currentIndex < 0 || m_currentIndex >= static_cast<int>(m_test.size()))
        return;
    m_test[m_currentIndex].answerState = -2;
    m_currentIndex = run::NextAfterSkip(m_test, m_currentIndex);
    ShowQuestion();
}

void PanelMainTest::OnTimer(wxTimerEvent&) {
    if (CEngine::Get().m_parent == nullptr)
        return;
    if (m_isFinished) {
        m_countdown.Stop();
        return;
    }
    --m_secondsLeft;
    m_timeLabel->SetLabel(run::TimeLeftText(m_secondsLeft));
    if (m_secondsLeft < 1) {
        m_countdown.Stop();
        FinishTest();
    }
}

void PanelMainTest::FinishTest() {
    MainWindowPages* pages = MainWindow();
    if (pages == nullptr || m_isFinished)
        return;
    m_isFinished = true;  // before the results: they may run nested event loops
    m_countdown.Stop();
    if (auto* frame = dynamic_cast<wxFrame*>(CEngine::Get().m_parent))
        frame->SetStatusText(wxEmptyString, 0);  // the countdown
    pages->ShowTestResults();
}
