// The logic of a running test without its window: where the current question moves
// after an answer or a skip, the state of each ball, the scoring and the statements that
// keep an examination's session row.
#pragma once

#include "testing/QuestionRecord.h"

#include <string>
#include <vector>

namespace run {

// Ball pictures, in the order of the ball control's image list.
enum Ball { kBallGray = 0, kBallGreen = 1, kBallRed = 2, kBallYellow = 3 };

bool IsValidAnswer(const QuestionRecord& question, int answer);
bool IsRightAnswer(const QuestionRecord& question, int answer);

// First position from `from` to the end whose question has no answer yet (negative
// state); else the first such position from the start; else -1.
int NextUnanswered(const std::vector<QuestionRecord>& test, int from);
// The position after an answer was chosen at `current`.
int NextAfterAnswer(const std::vector<QuestionRecord>& test, int current);
// The position after the question at `current` was skipped (and marked so).
int NextAfterSkip(const std::vector<QuestionRecord>& test, int current);

int BallOf(const QuestionRecord& question);
std::vector<int> BallStates(const std::vector<QuestionRecord>& test);

// R: questions whose chosen answer is right.
int CountRight(const std::vector<QuestionRecord>& test);
// Equality passes.
bool IsPassed(int right, int passMark);

// The first right answer of a question and its number (index + 1); null when none.
const AnswerRecord* FirstRightAnswer(const QuestionRecord& question, int& number);

// " MM:SS " of the time left; the minutes are not capped.
wxString TimeLeftText(int secondsLeft);

// Statements of the session row. The insert takes the personal data as the dialog
// returns them, apostrophes already doubled; the other statements quote the keys.
std::string SessionInsertStatement(const wxString& userName, const wxString& certificate,
                                   const wxString& department);
std::string SessionNameExamStatement(const std::string& examKey, const std::string& sessionKey);
std::string SessionRightAnswerStatement(const std::string& sessionKey);
std::string SessionAnswerStatement(const std::string& sessionKey);
std::string SessionFinishStatement(int questions, int right, bool passed,
                                   const std::string& sessionKey);

// The statements an answer writes: none in learning mode or for an invalid answer;
// otherwise the right-answer count (when right) then the answer count.
std::vector<std::string> StatementsForAnswer(const QuestionRecord& question, int answer,
                                             bool learning, const std::string& sessionKey);

}  // namespace run
