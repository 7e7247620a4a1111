#include "TraineeTestSupport.h"

#include "app/DialogSplash.h"
#include "engine/CEngine.h"
#include "testing/PanelMainTest.h"

#include <wx/button.h>
#include <wx/html/htmlcell.h>
#include <wx/html/htmlwin.h>
#include <wx/sizer.h>

namespace trainee {

namespace {
std::string LastKey(const char* table) {
    return SqlValue(std::string("SELECT MAX(key) FROM ") + table + ";");
}

void Run(const std::string& sql) {
    ASSERT_EQ(CEngine::Get().Execute(CEngine::FromUtf8(sql)), 0) << sql;
}
}  // namespace

rovaxFrame* StartProgram() {
    rovaxFrame* frame = nullptr;
    wxTEST_DIALOG(frame = new rovaxFrame(nullptr, wxID_ANY),
                  wxExpectDismissableModal<DialogSplash>(wxID_CANCEL));
    return frame;
}

void ClickLink(rovaxFrame* frame, const wxString& href) {
    frame->m_htmlView->OnLinkClicked(wxHtmlLinkInfo(href));
}

std::vector<wxButton*> AnswerButtons(rovaxFrame* frame) {
    std::vector<wxButton*> buttons;
    for (wxSizerItem* item : frame->m_testPanel->m_answerSizer->GetChildren())
        if (auto* button = dynamic_cast<wxButton*>(item->GetWindow()))
            buttons.push_back(button);
    return buttons;
}

void ClickButton(wxButton* button) {
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->ProcessWindowEvent(click);
}

void AnswerCurrent(rovaxFrame* frame, bool right) {
    PanelMainTest* panel = frame->m_testPanel;
    ASSERT_GE(panel->m_currentIndex, 0);
    const QuestionRecord& question = panel->m_test[panel->m_currentIndex];
    const std::vector<wxButton*> buttons = AnswerButtons(frame);
    ASSERT_EQ(buttons.size(), question.answers.size());
    for (std::size_t k = 0; k < question.answers.size(); ++k) {
        if (question.answers[k].isRight == right) {
            ClickButton(buttons[k]);
            return;
        }
    }
    FAIL() << "no " << (right ? "right" : "wrong") << " answer";
}

wxString PageText(rovaxFrame* frame) {
    return frame->m_htmlView->ToText();
}

namespace {
// Walks the leaf cells in page order; consecutive cells of one link count once.
void CollectLinks(const wxHtmlCell* cell, std::vector<wxString>& links, wxString& current) {
    for (; cell != nullptr; cell = cell->GetNext()) {
        if (cell->GetFirstChild() != nullptr) {
            CollectLinks(cell->GetFirstChild(), links, current);
            continue;
        }
        const wxHtmlLinkInfo* link = cell->GetLink();
        const wxString href = link != nullptr ? link->GetHref() : wxString();
        if (!href.empty() && href != current)
            links.push_back(href);
        current = href;
    }
}
int CountBackground(const wxHtmlCell* cell, const wxColour& colour) {
    int count = 0;
    for (; cell != nullptr; cell = cell->GetNext()) {
        if (auto* container = dynamic_cast<wxHtmlContainerCell*>(const_cast<wxHtmlCell*>(cell))) {
            if (container->GetBackgroundColour() == colour)
                ++count;
        }
        count += CountBackground(cell->GetFirstChild(), colour);
    }
    return count;
}
}  // namespace

int CellsWithBackground(rovaxFrame* frame, const wxColour& colour) {
    return CountBackground(frame->m_htmlView->GetInternalRepresentation(), colour);
}

std::vector<wxString> PageLinks(rovaxFrame* frame) {
    std::vector<wxString> links;
    wxString current;
    CollectLinks(frame->m_htmlView->GetInternalRepresentation(), links, current);
    return links;
}

Row SqlRow(const std::string& sql) {
    Rows rows;
    CEngine::Get().Query(CEngine::FromUtf8(sql), rows);
    return rows.empty() ? Row() : rows[0];
}

std::string SqlValue(const std::string& sql) {
    const Row row = SqlRow(sql);
    return row.empty() ? "" : row.begin()->second;
}

std::string AddQuestion(const std::string& subject, const std::string& categories,
                        const std::string& body, const std::string& picture) {
    Run("INSERT INTO question(body, body_theory, body_ans, arr_key_category, key_subj, picture) "
        "VALUES('" + body + "', 'Теория к вопросу', '$zqBeginAnswer$1Верно$zqBeginAnswer$0Неверно', '" +
        categories + "', '" + subject + "', '" + picture + "');");
    return LastKey("question");
}

std::string AddSubject(const std::string& name) {
    Run("INSERT INTO subject(name) VALUES('" + name + "');");
    return LastKey("subject");
}

std::string AddExam(const std::string& name, int timeout, int questions,
                    const std::string& category, const std::string& subjects, int passMark) {
    Run("INSERT INTO exam(name, timeout, num_questions, key_category, arr_key_subj, num_q_ok) "
        "VALUES('" + name + "', '" + std::to_string(timeout) + "', '" + std::to_string(questions) +
        "', '" + category + "', '" + subjects + "', '" + std::to_string(passMark) + "');");
    return LastKey("exam");
}

}  // namespace trainee
