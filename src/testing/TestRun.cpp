#include "testing/TestRun.h"

#include "engine/TextUtil.h"

namespace run {

bool IsValidAnswer(const QuestionRecord& question, int answer) {
    return answer >= 0 && answer < static_cast<int>(question.answers.size());
}

bool IsRightAnswer(const QuestionRecord& question, int answer) {
    return IsValidAnswer(question, answer) && question.answers[answer].isRight;
}

int NextUnanswered(const std::vector<QuestionRecord>& test, int from) {
    const int size = static_cast<int>(test.size());
    for (int i = from < 0 ? 0 : from; i < size; ++i)
        if (test[i].answerState < 0)
            return i;
    for (int i = 0; i < size; ++i)
        if (test[i].answerState < 0)
            return i;
    return -1;
}

int NextAfterAnswer(const std::vector<QuestionRecord>& test, int current) {
    return NextUnanswered(test, current);
}

int NextAfterSkip(const std::vector<QuestionRecord>& test, int current) {
    const bool isLast = current + 1 >= static_cast<int>(test.size());
    return NextUnanswered(test, isLast ? 0 : current + 1);
}

int BallOf(const QuestionRecord& question) {
    if (question.answerState == -2)
        return kBallYellow;
    if (!IsValidAnswer(question, question.answerState))
        return kBallGray;
    return question.answers[question.answerState].isRight ? kBallGreen : kBallRed;
}

std::vector<int> BallStates(const std::vector<QuestionRecord>& test) {
    std::vector<int> states;
    states.reserve(test.size());
    for (const QuestionRecord& question : test)
        states.push_back(BallOf(question));
    return states;
}

int CountRight(const std::vector<QuestionRecord>& test) {
    int right = 0;
    for (const QuestionRecord& question : test)
        if (IsRightAnswer(question, question.answerState))
            ++right;
    return right;
}

bool IsPassed(int right, int passMark) {
    return right >= passMark;
}

const AnswerRecord* FirstRightAnswer(const QuestionRecord& question, int& number) {
    for (std::size_t i = 0; i < question.answers.size(); ++i) {
        if (question.answers[i].isRight) {
            number = static_cast<int>(i) + 1;
            return &question.answers[i];
        }
    }
    number = 0;
    return nullptr;
}

wxString TimeLeftText(int secondsLeft) {
    return wxString::Format(" %02d:%02d ", secondsLeft / 60, secondsLeft % 60);
}

std::string SessionInsertStatement(const wxString& userName, const wxString& certificate,
                                   const wxString& department) {
    return "INSERT INTO session (date_begin, date_end, num_q_all, num_q_ok, user_name, "
           "user_certificate, department) VALUES(julianday(), '0.0', '0', '0', '" +
           userName.utf8_string() + "', '" + certificate.utf8_string() + "', '" +
           department.utf8_string() + "');";
}

std::string SessionNameExamStatement(const std::string& examKey, const std::string& sessionKey) {
    return "UPDATE session SET name_exam = (SELECT name FROM exam WHERE key ='" +
           text::SqlEscape(examKey) + "') WHERE key = '" + text::SqlEscape(sessionKey) + "';";
}

std::string SessionRightAnswerStatement(const std::string& sessionKey) {
    return "UPDATE session SET num_q_ok = num_q_ok + 1 WHERE key = '" +
           text::SqlEscape(sessionKey) + "';";
}

std::string SessionAnswerStatement(const std::string& sessionKey) {
    return "UPDATE session SET num_q_all = num_q_all + 1 WHERE key = '" +
           text::SqlEscape(sessionKey) + "';";
}

std::string SessionFinishStatement(int questions, int right, bool passed,
                                   const std::string& sessionKey) {
    return text::FormatBounded(1024,
                               "UPDATE session SET date_end = julianday(), num_q_all = '%d', "
                               "num_q_ok = '%d', status = '%d' WHERE key = '",
                               questions, right, passed ? 1 : 0) +
           text::SqlEscape(sessionKey) + "';";
}

std::vector<std::string> StatementsForAnswer(const QuestionRecord& question, int answer,
                                             bool learning, const std::string& sessionKey) {
    std::vector<std::string> statements;
    if (learning || !IsValidAnswer(question, answer))
        return statements;
    if (question.answers[answer].isRight)
        statements.push_back(SessionRightAnswerStatement(sessionKey));
    statements.push_back(SessionAnswerStatement(sessionKey));
    return statements;
}

}  // namespace run
