// The order in which questions are asked, the balls, the scoring and the statements of
// the session row.
#include "testing/TestRun.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A question with answers "r" (right) and "w" (wrong), in that order.
QuestionRecord Question(int state = -1) {
    QuestionRecord question;
    question.answers = {AnswerRecord{true, "r"}, AnswerRecord{false, "w"}};
    question.answerState = state;
    return question;
}

std::vector<QuestionRecord> MakeTest(int count) {
    return std::vector<QuestionRecord>(count, Question());
}

// Plays a sequence of actions ('a' answer right, 's' skip) from question 0 and returns
// the positions shown, 1-based, as text.
std::string Play(std::vector<QuestionRecord>& test, const std::string& actions) {
    int current = 0;
    std::string shown = std::to_string(current + 1);
    for (char action : actions) {
        if (action == 'a') {
            test[current].answerState = 0;
            current = run::NextAfterAnswer(test, current);
        } else {
            test[current].answerState = -2;
            current = run::NextAfterSkip(test, current);
        }
        shown += current < 0 ? "." : std::to_string(current + 1);
    }
    return shown;
}

TEST(RunOrderTest, AnswersAndSkipsComeBackInTestOrder) {
    struct Case {
        const char* name;
        int questions;
        std::string actions;
        std::string shown;
    } cases[] = {
        {"skip 2, answer 1 3 4 5: 2 comes after 5", 5, "asaaaa", "123452."},
        {"answer all in turn", 3, "aaa", "123."},
        {"skipping the last when it is the only one left", 3, "aasa", "1233."},
        {"skipping the last goes back to an earlier skip", 4, "saasaa", "1234 14."},
        {"skipping the only one left shows it again", 2, "assa", "1222."},
        {"skip all then answer them", 3, "sssaaa", "123123."},
        {"answering the only one left ends the test", 1, "a", "1."},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<QuestionRecord> test = MakeTest(c.questions);
        std::string expected = c.shown;
        expected.erase(std::remove(expected.begin(), expected.end(), ' '), expected.end());
        EXPECT_EQ(Play(test, c.actions), expected);
    }
}

TEST(RunOrderTest, NextUnansweredSearchesForwardThenFromTheStart) {
    std::vector<QuestionRecord> test = {Question(0), Question(-2), Question(1), Question(-1)};
    EXPECT_EQ(run::NextUnanswered(test, 0), 1);
    EXPECT_EQ(run::NextUnanswered(test, 2), 3);
    test[3].answerState = 0;
    EXPECT_EQ(run::NextUnanswered(test, 2), 1);
    test[1].answerState = 1;
    EXPECT_EQ(run::NextUnanswered(test, 0), -1);
    EXPECT_EQ(run::NextUnanswered({}, 0), -1);
}

TEST(BallsTest, ShowEachQuestionsState) {
    QuestionRecord beyond = Question(5);  // an index past the answers reads as not answered
    const std::vector<QuestionRecord> test = {Question(-1), Question(-2), Question(0),
                                              Question(1), beyond};
    EXPECT_EQ(run::BallStates(test), (std::vector<int>{run::kBallGray, run::kBallYellow,
                                                       run::kBallGreen, run::kBallRed,
                                                       run::kBallGray}));
}

TEST(ScoringTest, CountsRightAnswersAndPassesAtTheMark) {
    // 10 questions: 7 right, 2 wrong, 1 skipped.
    std::vector<QuestionRecord> test;
    for (int i = 0; i < 7; ++i)
        test.push_back(Question(0));
    test.push_back(Question(1));
    test.push_back(Question(1));
    test.push_back(Question(-2));
    const int right = run::CountRight(test);
    EXPECT_EQ(right, 7);
    EXPECT_TRUE(run::IsPassed(right, 7));
    EXPECT_FALSE(run::IsPassed(right, 8));
    EXPECT_TRUE(run::IsPassed(0, 0));

    QuestionRecord twoRight = Question(1);
    twoRight.answers[1].isRight = true;
    EXPECT_EQ(run::CountRight({twoRight, Question(-1), Question(7)}), 1);
}

TEST(FirstRightAnswerTest, GivesTheFirstRightAnswerAndItsNumber) {
    QuestionRecord question;
    question.answers = {AnswerRecord{false, "a"}, AnswerRecord{true, "b"}, AnswerRecord{true, "c"}};
    int number = 0;
    const AnswerRecord* right = run::FirstRightAnswer(question, number);
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(right->text, "b");
    EXPECT_EQ(number, 2);

    question.answers = {AnswerRecord{false, "a"}};
    EXPECT_EQ(run::FirstRightAnswer(question, number), nullptr);
}

TEST(TimeLeftTextTest, ShowsMinutesAndSeconds) {
    const std::pair<int, const char*> cases[] = {
        {1199, " 19:59 "}, {60, " 01:00 "}, {0, " 00:00 "}, {6000, " 100:00 "}, {59, " 00:59 "}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(run::TimeLeftText(seconds), text) << seconds;
}

TEST(SessionStatementsTest, QuoteKeysAndKeepThePersonalDataAsGiven) {
    EXPECT_EQ(run::SessionInsertStatement(L"О''Нил", "", L"ПСЧ-1"),
              "INSERT INTO session (date_begin, date_end, num_q_all, num_q_ok, user_name, "
              "user_certificate, department) VALUES(julianday(), '0.0', '0', '0', 'О''Нил', '', "
              "'ПСЧ-1');");
    EXPECT_EQ(run::SessionNameExamStatement("3", "12"),
              "UPDATE session SET name_exam = (SELECT name FROM exam WHERE key ='3') WHERE key = "
              "'12';");
    EXPECT_EQ(run::SessionNameExamStatement("3' OR '1'='1", "12"),
              "UPDATE session SET name_exam = (SELECT name FROM exam WHERE key ='3'' OR ''1''=''1') "
              "WHERE key = '12';");
    EXPECT_EQ(run::SessionFinishStatement(10, 7, true, "12"),
              "UPDATE session SET date_end = julianday(), num_q_all = '10', num_q_ok = '7', status = "
              "'1' WHERE key = '12';");
    EXPECT_EQ(run::SessionFinishStatement(10, 6, false, "12"),
              "UPDATE session SET date_end = julianday(), num_q_all = '10', num_q_ok = '6', status = "
              "'0' WHERE key = '12';");
}

TEST(SessionStatementsTest, AnAnswerCountsOnlyInAnExamination) {
    const QuestionRecord question = Question();
    const std::string right = "UPDATE session SET num_q_ok = num_q_ok + 1 WHERE key = '5';";
    const std::string all = "UPDATE session SET num_q_all = num_q_all + 1 WHERE key = '5';";
    EXPECT_EQ(run::StatementsForAnswer(question, 0, false, "5"),
              (std::vector<std::string>{right, all}));
    EXPECT_EQ(run::StatementsForAnswer(question, 1, false, "5"), (std::vector<std::string>{all}));
    EXPECT_TRUE(run::StatementsForAnswer(question, 0, true, "5").empty());
    EXPECT_TRUE(run::StatementsForAnswer(question, -1, false, "5").empty());
    EXPECT_TRUE(run::StatementsForAnswer(question, 2, false, "5").empty());
}

}  // namespace
