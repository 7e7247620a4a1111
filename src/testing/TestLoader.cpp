#include "testing/TestLoader.h"

#include "engine/CEngine.h"
#include "testing/TestAssembly.h"

#include <cstdlib>
#include <ctime>
#include <unordered_map>

namespace assembly {

// Served by the index question_pool alone (see the schema upgrade).
const char kPoolQuery[] =
    "SELECT question.key, question.key_subj, question.arr_key_category FROM question, "
    "subject WHERE subject.key = question.key_subj and question.flag_deleted = 0 ORDER BY "
    "question.key;";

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

// Only what picking needs, read column by column without holding the rows; the
// questions' texts and pictures stay in the database.
void LoadPool(std::vector<PoolEntry>& pool) {
    CEngine::Get().QueryColumns(
        kPoolQuery,
        [&pool](CEngine::ColumnValues values) {
            PoolEntry& entry = pool.emplace_back();
            if (values[0] != nullptr)
                entry.key = values[0];
            if (values[1] != nullptr)
                entry.key_subj = values[1];
            if (values[2] != nullptr)
                entry.arr_key_category = values[2];
        });
}

// Full records of the questions picked, in picking order.
void LoadPicked(const std::vector<PoolEntry>& pool, const std::vector<std::size_t>& picked,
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
        if (it != byKey.end()) {
            test.push_back(QuestionFromRow(*it->second));
            continue;
        }
        // Gone since the pool was read: asked with what the pool knows of it.
        QuestionRecord& question = test.emplace_back();
        question.key = pool[position].key;
        question.key_subj = pool[position].key_subj;
        CEngine::Split(pool[position].arr_key_category, ";", question.arr_key_category, false);
    }
}

// A question moved to the test leaves the pool.
void RemovePicked(std::vector<PoolEntry>& pool, const std::vector<std::size_t>& picked) {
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
                     std::vector<PoolEntry>& pool, std::vector<QuestionRecord>& test) {
    pool.clear();
    test.clear();
    if (ReadExam(examKey, params) != Outcome::Ready)
        return Outcome::ExamError;
    LoadPool(pool);
    if (!IsValidQuestionCount(params.num_questions))
        return Outcome::ExamError;

    std::srand(static_cast<unsigned>(std::clock()));
    const std::vector<std::size_t> picked =
        PickQuestions(pool, params, [] { return static_cast<unsigned>(std::rand()); });
    if (picked.size() < static_cast<std::size_t>(params.num_questions))
        return Outcome::NotEnoughQuestions;

    LoadPicked(pool, picked, test);
    RemovePicked(pool, picked);
    return Outcome::Ready;
}

}  // namespace assembly
