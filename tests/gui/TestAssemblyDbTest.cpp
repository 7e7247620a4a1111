// Assembly of a test from the database: the exam's rules, its failures and what is
// loaded for the questions picked.
#include "TraineeTestSupport.h"

#include "engine/CEngine.h"
#include "testing/TestLoader.h"

#include <set>

namespace {

using namespace trainee;

class TestAssemblyDbTest : public testenv::ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        OpenSuppliedDatabase();
        m_a = AddSubject("A");
        m_b = AddSubject("B");
        m_c = AddSubject("C");
        m_category = "77";
    }

    // Subject names of the test's questions, in test order.
    std::string SubjectsOfTest() {
        std::string names;
        for (const QuestionRecord& question : m_test)
            names += question.subj_name.utf8_string();
        return names;
    }

    assembly::Outcome Assemble(const std::string& examKey) {
        return assembly::AssembleTest(examKey, m_params, m_pool, m_test);
    }

    std::string m_a, m_b, m_c, m_category;
    TestParameters m_params;
    std::vector<assembly::PoolEntry> m_pool;
    std::vector<QuestionRecord> m_test;
};

TEST_F(TestAssemblyDbTest, PicksByTheExamsRules) {
    for (int i = 0; i < 10; ++i) {
        AddQuestion(m_a, "1;" + m_category + ";", "a");
        AddQuestion(m_b, m_category + ";", "b");
        AddQuestion(m_c, m_category + ";", "c");
    }
    const std::string shortSubject = AddSubject("S");
    AddQuestion(shortSubject, m_category + ";", "s");
    // Never picked: another category, no category, a subject that does not exist, deleted.
    AddQuestion(m_a, "1;", "other category");
    AddQuestion(m_a, "", "no category");
    AddQuestion("999", m_category + ";", "no subject");
    const std::string deleted = AddQuestion(shortSubject, m_category + ";", "deleted");
    CEngine::Get().Execute("UPDATE question SET flag_deleted = 1 WHERE key = '" + deleted + "';");

    const std::string abc = m_a + ";" + m_b + ";" + m_c + ";";
    struct Case {
        const char* name;
        std::string subjects;
        int count;
        assembly::Outcome outcome;
        std::string picked;
    } cases[] = {
        {"A, B, C with 7 questions", abc, 7, assembly::Outcome::Ready, "ABCABCA"},
        {"a subject short of questions", shortSubject + ";" + m_b + ";", 5,
         assembly::Outcome::Ready, "SBBBB"},
        {"too few questions in all", shortSubject + ";", 2, assembly::Outcome::NotEnoughQuestions, ""},
        {"empty subject list", "", 1, assembly::Outcome::NotEnoughQuestions, ""},
        {"limit 0", abc, 0, assembly::Outcome::ExamError, ""},
        {"limit 1", abc, 1, assembly::Outcome::Ready, "A"},
        {"limit 30, every fitting question", abc, 30, assembly::Outcome::Ready,
         "ABCABCABCABCABCABCABCABCABCABC"},
        {"limit 100 with too few questions", abc, 100, assembly::Outcome::NotEnoughQuestions, ""},
        {"limit 101", abc, 101, assembly::Outcome::ExamError, ""},
        {"limit -1", abc, -1, assembly::Outcome::ExamError, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string exam = AddExam("exam", 10, c.count, m_category, c.subjects, 1);
        EXPECT_EQ(Assemble(exam), c.outcome);
        if (c.outcome == assembly::Outcome::Ready) {
            EXPECT_EQ(SubjectsOfTest(), c.picked);
            for (const QuestionRecord& question : m_test) {
                EXPECT_EQ(question.answers.size(), 2u);
                EXPECT_EQ(question.answerState, -1);
                EXPECT_NE(question.body, "other category");
            }
        }
    }
}

TEST_F(TestAssemblyDbTest, AHundredQuestionsAreAccepted) {
    for (int i = 0; i < 100; ++i)
        AddQuestion(m_a, m_category + ";", "a" + std::to_string(i));
    EXPECT_EQ(Assemble(AddExam("exam", 10, 100, m_category, m_a + ";", 1)),
              assembly::Outcome::Ready);
    EXPECT_EQ(m_test.size(), 100u);
    std::set<std::string> keys;
    for (const QuestionRecord& question : m_test)
        keys.insert(question.key);
    EXPECT_EQ(keys.size(), 100u);
}

TEST_F(TestAssemblyDbTest, UnknownExamKeyFails) {
    EXPECT_EQ(Assemble("424242"), assembly::Outcome::ExamError);
    // A key carrying quotes reaches SQL quoted and simply matches nothing.
    EXPECT_EQ(Assemble("1' OR '1'='1"), assembly::Outcome::ExamError);
}

TEST_F(TestAssemblyDbTest, EmptySubjectListFailsWhateverWasTestedBefore) {
    AddQuestion(m_a, m_category + ";", "a");
    EXPECT_EQ(Assemble(AddExam("first", 10, 1, m_category, m_a + ";", 1)),
              assembly::Outcome::Ready);
    EXPECT_EQ(Assemble(AddExam("second", 10, 1, m_category, "", 1)),
              assembly::Outcome::NotEnoughQuestions);
    EXPECT_TRUE(m_params.subjects.empty());
}

TEST_F(TestAssemblyDbTest, LoadsTextsAndPicturesOnlyForTheQuestionsPicked) {
    const std::string picture(2000, 'A');
    for (int i = 0; i < 20; ++i)
        AddQuestion(m_a, m_category + ";", "q" + std::to_string(i), picture);
    EXPECT_EQ(Assemble(AddExam("exam", 10, 3, m_category, m_a + ";", 1)),
              assembly::Outcome::Ready);
    ASSERT_EQ(m_test.size(), 3u);
    for (const QuestionRecord& question : m_test) {
        EXPECT_EQ(question.picture, picture);
        EXPECT_EQ(question.body_theory, L"Теория к вопросу");
        EXPECT_EQ(question.subj_name, "A");
    }
    // The rest of the pool: the picked ones left it (its entries hold no texts at all).
    EXPECT_EQ(m_pool.size(), 2u + 20u - 3u);  // the two supplied questions are in it too
    for (const assembly::PoolEntry& question : m_pool) {
        for (const QuestionRecord& picked : m_test)
            EXPECT_NE(question.key, picked.key);
    }
    EXPECT_EQ(m_params.timeout, 10);
    EXPECT_EQ(m_params.num_q_ok, 1);
    EXPECT_EQ(m_params.key_category, m_category);
}

TEST_F(TestAssemblyDbTest, ShuffleGivesDifferentOrders) {
    for (int i = 0; i < 30; ++i)
        AddQuestion(m_a, m_category + ";", "q" + std::to_string(i));
    const std::string exam = AddExam("exam", 10, 30, m_category, m_a + ";", 1);
    std::set<std::string> orders;
    for (int run = 0; run < 5; ++run) {
        ASSERT_EQ(Assemble(exam), assembly::Outcome::Ready);
        std::string order;
        for (const QuestionRecord& question : m_test)
            order += question.key + ",";
        orders.insert(order);
        // clock() must move on between assemblies for a new seed.
        for (volatile int spin = 0; spin < 2000000; ++spin) {
        }
    }
    EXPECT_GT(orders.size(), 1u);
}

// A base of many questions with pictures: the pool must come from the small index, not
// from a walk over the question rows.
TEST_F(TestAssemblyDbTest, ThePoolIsReadFromItsIndexAlone) {
    Rows plan;
    CEngine::Get().Query(wxString("EXPLAIN QUERY PLAN ") + assembly::kPoolQuery, plan);
    std::string steps;
    for (const Row& step : plan)
        steps += step.at("detail") + "\n";
    EXPECT_NE(steps.find("COVERING INDEX question_pool"), std::string::npos) << steps;
    EXPECT_EQ(steps.find("TEMP B-TREE"), std::string::npos) << steps;
}

}  // namespace
