// Helpers of the trainee's tests: the program's main window, clicks on page links and
// answer buttons, and rows added to the supplied database.
#pragma once

#include "TestEnvironment.h"

#include "app/rovaxFrame.h"
#include "engine/Row.h"

#include <string>
#include <vector>

class wxButton;

namespace trainee {

// Builds the main window with the start-up splash answered.
rovaxFrame* StartProgram();

// Follows a link of the page in the main window's HTML view, as a click does.
void ClickLink(rovaxFrame* frame, const wxString& href);

// The answer buttons of the test panel, in answer order.
std::vector<wxButton*> AnswerButtons(rovaxFrame* frame);
void ClickButton(wxButton* button);
// Clicks the first right (or wrong) answer of the question on screen.
void AnswerCurrent(rovaxFrame* frame, bool right);

// Text of the page in the main window's HTML view.
wxString PageText(rovaxFrame* frame);
// Targets of the page's links in page order, each once per link.
std::vector<wxString> PageLinks(rovaxFrame* frame);
// Table cells of the page painted in the colour.
int CellsWithBackground(rovaxFrame* frame, const wxColour& colour);

// The first column of the first row of a query ("" when no row).
std::string SqlValue(const std::string& sql);
Row SqlRow(const std::string& sql);

// Inserts a live question (answers "Верно" right then "Неверно" wrong) and returns its key.
std::string AddQuestion(const std::string& subject, const std::string& categories,
                        const std::string& body, const std::string& picture = "");
std::string AddSubject(const std::string& name);
std::string AddExam(const std::string& name, int timeout, int questions,
                    const std::string& category, const std::string& subjects, int passMark);

}  // namespace trainee
