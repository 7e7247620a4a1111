// HTML pages of a test: the question page, the result page, the theory shown after a
// wrong answer and the conditions of an examination.
#pragma once

#include "testing/QuestionRecord.h"

#include <vector>

namespace pages {

// `number` is the position in the test (from 1); `picturePath` is empty when the page
// has no picture.
wxString BuildQuestionPage(const QuestionRecord& question, int number,
                           const wxString& picturePath);

// `exeFolder` without a trailing separator.
wxString BuildResultPage(const std::vector<QuestionRecord>& test, int passMark, bool isExam,
                         const wxString& exeFolder);

wxString BuildTheoryPage(const wxString& answerText, int answerNumber,
                         const wxString& theoryText);

wxString BuildConditionsPage(int numQuestions, int timeoutMinutes, int numQOk);

}  // namespace pages
