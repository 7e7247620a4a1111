#include "testing/TestLoader.h"

#include "engine/CEngine.h"
#include "testing/TestAssembly.h"

#include <cstdlib>
#include <ctime>
#include <unordered_map>

namespace assembly {

namespace {
Outcome ReadExam(const std::string& examKey, TestParameters& params) {
    Rows rows;
    CEngine::Get().Query(
        CEngine::FromUtf8(CEngine::Format(
            1024,
            "SELECT exam.key, exam.name, exam.timeout, exam.num_questions, exam.key_category AS "
            "cat_name, exam.arr_key_subj, exam.num_q_ok FROM exam WHERE exam.key = '%s';",
            CEngine::SqlEscape(examKey).c_str())),
        rows);
    if (rows.empty())
        return Outcome::ExamError;
    params = ParametersFromExamRow(examKey, rows[0]);
    return Outcome::Ready;
}

// Only what picking needs; the questions' texts and pictures stay in the database.
void LoadPool(std::vector<QuestionRecord>& pool) {
    Rows rows;
    CEngine::Get().Query(
        "SELECT question.key, question.arr_key_category, question.key_subj FROM question, "
        "subject WHERE subject.key = question.key_subj and question.flag_deleted = 0 ORDER BY "
        "question.key;",
        rows);
    pool.reserve(rows.size());
    for (const Row& row : rows)
        pool.push_back(PoolEntryFromRow(row));
}

// Full records of the questions picked, in picking order.
void LoadPicked(const std::vector<QuestionRecord>& pool, const std::vector<std::size_t>& picked,
                std::vector<QuestionRecord>& test) {
    std::string keys;
    for (std::size_t position : picked) {
        if (!keys.empty())
            keys += ", ";
        keys += "'" + CEngine::SqlEscape(pool[position].key) + "'";
    }
    Rows rows;
    CEngine::Get().Query(
        CEngine::FromUtf8(
            "SELECT question.key, question.upd, question.body, question.body_theory, "
            "question.body_ans, question.arr_key_category, question.key_subj, subject.name AS "
            "subj_name, question.picture FROM question, subject WHERE subject.key = "
            "question.key_subj and question.key IN(" +
            keys + ");"),
        rows);
    std::unordered_map<std::string, const Row*> byKey;
    for (const Row& row : rows) {
        const auto it = row.find("key");
        if (it != row.end())
            byKey[it->second] = &row;
    }
    test.reserve(picked.size());
    for (std::size_t position : picked) {
        const auto it = byKey.find(pool[position].key);
        test.push_back(it == byKey.end() ? pool[position] : QuestionFromRow(*it->second));
    }
}

// A question moved to the test leaves the pool.
void RemovePicked(std::vector<QuestionRecord>& pool, const std::vector<std::size_t>& picked) {
    std::vector<bool> gone(pool.size(), false);
    for (std::size_t position : picked)
        gone[position] = true;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < pool.size(); ++i)
        if (!gone[i])
            pool[kept++] = std::move(pool[i]);
    pool.resize(kept);
}
}  // namespace

Outcome AssembleTest(const std::string& examKey, TestParameters& params,
                     std::vector<QuestionRecord>& pool, std::vector<QuestionRecord>& test) {
    pool.clear();
    test.clear();
    if (ReadExam(examKey, params) != Outcome::Ready)
        return Outcome::ExamError;
    LoadPool(pool);
    if (!IsValidQuestionCount(params.num_questions))
        return Outcome::ExamError;

    std::srand(static_cast<unsigned>(std::clock()));
    ShufflePool(pool, [] { return static_cast<unsigned>(std::rand()); });
    const std::vector<std::size_t> picked = PickQuestions(pool, params);
    if (picked.size() < static_cast<std::size_t>(params.num_questions))
        return Outcome::NotEnoughQuestions;

    LoadPicked(pool, picked, test);
    RemovePicked(pool, picked);
    return Outcome::Ready;
}

}  // namespace assembly
