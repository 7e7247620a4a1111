// Picking a test from a shuffled pool, the shuffle itself and the exam's parameters.
#include "testing/TestAssembly.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <string>
#include <vector>

namespace {

using assembly::PoolEntry;

PoolEntry Entry(const std::string& key, const std::string& subject,
                const std::vector<std::string>& categories = {"cat"}) {
    PoolEntry question;
    question.key = key;
    question.key_subj = subject;
    for (const std::string& category : categories)
        question.arr_key_category += category + ";";
    return question;
}

// `count` questions of a subject, keys subject + number, all in category "cat".
void AddQuestions(std::vector<PoolEntry>& pool, const std::string& subject, int count) {
    for (int i = 0; i < count; ++i)
        pool.push_back(Entry(subject + std::to_string(i), subject));
}

std::string SubjectsPicked(const std::vector<PoolEntry>& pool,
                           const std::vector<std::size_t>& picked) {
    std::string subjects;
    for (std::size_t position : picked)
        subjects += pool[position].key_subj;
    return subjects;
}

TestParameters Params(std::vector<std::string> subjects, int count,
                      const std::string& category = "cat") {
    TestParameters params;
    params.subjects = std::move(subjects);
    params.num_questions = count;
    params.key_category = category;
    return params;
}

struct PickCase {
    const char* name;
    std::map<std::string, int> available;  // questions per subject in the pool
    std::vector<std::string> subjects;
    int count;
    std::string expected;  // subjects of the picked questions, in order
};

TEST(PickQuestionsTest, FollowsTheSubjectOrderInSweeps) {
    const PickCase cases[] = {
        {"three subjects, seven questions", {{"A", 10}, {"B", 10}, {"C", 10}}, {"A", "B", "C"}, 7,
         "ABCABCA"},
        {"A short of questions", {{"A", 1}, {"B", 10}}, {"A", "B"}, 5, "ABBBB"},
        {"subject listed twice", {{"A", 10}, {"B", 10}}, {"A", "A", "B"}, 6, "AABAAB"},
        {"unlisted subject never picked", {{"A", 2}, {"Z", 10}}, {"A"}, 5, "AA"},
        {"empty subject list", {{"A", 10}}, {}, 3, ""},
        {"all subjects run out", {{"A", 2}, {"B", 1}}, {"A", "B"}, 10, "ABA"},
        {"one question", {{"A", 5}, {"B", 5}}, {"A", "B"}, 1, "A"},
        {"a hundred questions", {{"A", 60}, {"B", 60}}, {"A", "B"}, 100,
         [] {
             std::string s;
             for (int i = 0; i < 50; ++i)
                 s += "AB";
             return s;
         }()},
        {"zero questions", {{"A", 5}}, {"A"}, 0, ""},
    };
    for (const PickCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PoolEntry> pool;
        for (const auto& [subject, count] : c.available)
            AddQuestions(pool, subject, count);
        const auto picked = assembly::PickQuestions(pool, Params(c.subjects, c.count));
        EXPECT_EQ(SubjectsPicked(pool, picked), c.expected);
    }
}

TEST(PickQuestionsTest, TakesEachSubjectsQuestionsInPoolOrderOnce) {
    // Pool order is the shuffled order: the first fitting question of a subject comes first.
    std::vector<PoolEntry> pool = {Entry("b1", "B"), Entry("a1", "A"), Entry("a2", "A"),
                                        Entry("b2", "B"), Entry("a3", "A")};
    const auto picked = assembly::PickQuestions(pool, Params({"A", "B"}, 5));
    std::vector<std::string> keys;
    for (std::size_t position : picked)
        keys.push_back(pool[position].key);
    EXPECT_EQ(keys, (std::vector<std::string>{"a1", "b1", "a2", "b2", "a3"}));
}

TEST(PickQuestionsTest, PicksOnlyQuestionsOfTheExamsCategory) {
    std::vector<PoolEntry> pool = {
        Entry("no-category", "A", {}),
        Entry("other", "A", {"other"}),
        Entry("prefix", "A", {"ca"}),  // compared whole, not as a prefix
        Entry("fits", "A", {"other", "cat"}),
        Entry("fits-too", "A", {"cat"}),
    };
    const auto picked = assembly::PickQuestions(pool, Params({"A"}, 5));
    std::vector<std::string> keys;
    for (std::size_t position : picked)
        keys.push_back(pool[position].key);
    EXPECT_EQ(keys, (std::vector<std::string>{"fits", "fits-too"}));
}

TEST(QuestionCountTest, AcceptsOneToAHundred) {
    const std::pair<int, bool> cases[] = {{-1, false}, {0, false}, {1, true},
                                          {100, true}, {101, false}};
    for (const auto& [count, valid] : cases)
        EXPECT_EQ(assembly::IsValidQuestionCount(count), valid) << count;
}

TEST(ParametersFromExamRowTest, ReadsNumbersAsAtoiAndSplitsTheSubjects) {
    const Row row = {{"timeout", "30 min"}, {"num_questions", "x"}, {"num_q_ok", "16"},
                     {"cat_name", "4"}, {"arr_key_subj", "3;1;;2;"}};
    const TestParameters params = assembly::ParametersFromExamRow("7", row);
    EXPECT_EQ(params.key, "7");
    EXPECT_EQ(params.timeout, 30);
    EXPECT_EQ(params.num_questions, 0);
    EXPECT_EQ(params.num_q_ok, 16);
    EXPECT_EQ(params.key_category, "4");
    EXPECT_EQ(params.subjects, (std::vector<std::string>{"3", "1", "2"}));

    const TestParameters empty = assembly::ParametersFromExamRow("8", Row{});
    EXPECT_TRUE(empty.subjects.empty());
    EXPECT_EQ(empty.num_questions, 0);
}

TEST(QuestionFromRowTest, DecodesEveryField) {
    const Row row = {{"key", "12"},
                     {"upd", "stamp"},
                     {"body", "Вопрос <b>1</b>"},
                     {"body_theory", "Теория"},
                     {"body_ans", "$zqBeginAnswer$1Да$zqBeginAnswer$0Нет"},
                     {"arr_key_category", "1;2;"},
                     {"key_subj", "5"},
                     {"subj_name", "Первая помощь"},
                     {"picture", "89504E47"}};
    const QuestionRecord question = assembly::QuestionFromRow(row);
    EXPECT_EQ(question.key, "12");
    EXPECT_EQ(question.upd, "stamp");
    EXPECT_EQ(question.body, wxString(L"Вопрос <b>1</b>"));
    EXPECT_EQ(question.body_theory, wxString(L"Теория"));
    ASSERT_EQ(question.answers.size(), 2u);
    EXPECT_TRUE(question.answers[0].isRight);
    EXPECT_EQ(question.answers[1].text, wxString(L"Нет"));
    EXPECT_EQ(question.arr_key_category, (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(question.key_subj, "5");
    EXPECT_EQ(question.subj_name, wxString(L"Первая помощь"));
    EXPECT_EQ(question.picture, "89504E47");
    EXPECT_EQ(question.answerState, -1);
}

TEST(ShufflePoolTest, DrawsTheChosenEntryNext) {
    // With draws 2, 0, 1 out of a, b, c, d: c first, and a takes its slot (b, a, d
    // remain); then b; then d out of (a, d); then a.
    std::vector<PoolEntry> pool = {Entry("a", "A"), Entry("b", "A"), Entry("c", "A"),
                                        Entry("d", "A")};
    const unsigned draws[] = {2, 0, 1, 0};
    std::size_t next = 0;
    assembly::ShufflePool(pool, [&] { return draws[next++]; });
    std::string order;
    for (const PoolEntry& q : pool)
        order += q.key;
    EXPECT_EQ(order, "cbda");
    EXPECT_EQ(next, 4u);
}

TEST(ShufflePoolTest, EveryOrderOfThreeIsEquallyLikely) {
    // All 3 * 2 * 1 draw sequences give the six orders once each: the shuffle is uniform
    // when the draws are.
    std::map<std::string, int> seen;
    for (unsigned first = 0; first < 3; ++first) {
        for (unsigned second = 0; second < 2; ++second) {
            std::vector<PoolEntry> pool = {Entry("a", "A"), Entry("b", "A"), Entry("c", "A")};
            const unsigned draws[] = {first, second, 0};
            std::size_t next = 0;
            assembly::ShufflePool(pool, [&] { return draws[next++]; });
            std::string order;
            for (const PoolEntry& q : pool)
                order += q.key;
            ++seen[order];
        }
    }
    EXPECT_EQ(seen.size(), 6u);
    for (const auto& [order, count] : seen)
        EXPECT_EQ(count, 1) << order;
}

TEST(ShufflePoolTest, KeepsEveryEntryOfALargePool) {
    std::vector<PoolEntry> pool;
    for (int i = 0; i < 20000; ++i)
        pool.push_back(Entry(std::to_string(i), "A"));
    unsigned state = 12345;
    assembly::ShufflePool(pool, [&] { return state = state * 1103515245u + 12345u; });
    std::vector<int> keys;
    for (const PoolEntry& q : pool)
        keys.push_back(std::stoi(q.key));
    EXPECT_FALSE(std::is_sorted(keys.begin(), keys.end()));
    std::sort(keys.begin(), keys.end());
    std::vector<int> expected(20000);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(keys, expected);
}

}  // namespace

namespace {

TEST(ListHasKeyTest, ComparesWholeKeysBetweenSeparators) {
    struct Case {
        const char* list;
        const char* key;
        bool expected;
    };
    const Case cases[] = {
        {"1;2;", "2", true},    {"1;2;", "1", true},   {"12;", "1", false},
        {"12;", "2", false},    {"1;;2", "2", true},   {"a;b", "b", true},
        {"", "1", false},       {";", "", false},      {"1;2;", "", false},
        {"1;2;", "2;", false},  {"x1;", "x", false},   {"1;2;3;", "3", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(assembly::ListHasKey(c.list, c.key), c.expected) << c.list << " / " << c.key;
}

}  // namespace

namespace {

std::vector<std::string> KeysPicked(const std::vector<PoolEntry>& pool,
                                    const std::vector<std::size_t>& picked) {
    std::vector<std::string> keys;
    for (std::size_t position : picked)
        keys.push_back(pool[position].key);
    return keys;
}

TEST(PickQuestionsTest, WithDrawsEachSubjectsQuestionsComeShuffled) {
    // Draws of 1: A's a0..a3 are shuffled to a1 a2 a3 a0, B's b0..b2 to b1 b2 b0.
    std::vector<PoolEntry> pool = {Entry("a0", "A"), Entry("b0", "B"), Entry("a1", "A"),
                                   Entry("x", "A", {"other"}), Entry("a2", "A"),
                                   Entry("b1", "B"), Entry("a3", "A"), Entry("b2", "B")};
    std::size_t draws = 0;
    const auto picked = assembly::PickQuestions(pool, Params({"A", "B"}, 6), [&] {
        ++draws;
        return 1u;
    });
    EXPECT_EQ(KeysPicked(pool, picked),
              (std::vector<std::string>{"a1", "b1", "a2", "b2", "a3", "b0"}));
    EXPECT_EQ(draws, 7u);  // one per fitting question: the one of another category draws none
}

TEST(PickQuestionsTest, WithDrawsEveryOrderOfASubjectIsEquallyLikely) {
    // Questions of subjects the exam does not list take no draws and change nothing.
    std::map<std::string, int> seen;
    for (unsigned first = 0; first < 3; ++first) {
        for (unsigned second = 0; second < 2; ++second) {
            std::vector<PoolEntry> pool;
            AddQuestions(pool, "C", 500);
            AddQuestions(pool, "A", 3);
            AddQuestions(pool, "D", 500);
            const unsigned draws[] = {first, second, 0};
            std::size_t next = 0;
            const auto picked = assembly::PickQuestions(pool, Params({"A", "A"}, 3),
                                                        [&] { return draws[next++]; });
            std::string order;
            for (const std::string& key : KeysPicked(pool, picked))
                order += key + " ";
            ++seen[order];
            EXPECT_EQ(next, 3u);
        }
    }
    EXPECT_EQ(seen.size(), 6u);
    for (const auto& [order, count] : seen)
        EXPECT_EQ(count, 1) << order;
}

}  // namespace
