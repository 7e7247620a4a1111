// Assembly of a test from the question pool: the exam's parameters, the shuffle of the
// pool and the picking of questions subject by subject, in sweeps.
#pragma once

#include "engine/Row.h"
#include "testing/QuestionRecord.h"

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace assembly {

// Number of questions a test may have.
inline constexpr int kMinQuestions = 1;
inline constexpr int kMaxQuestions = 100;

bool IsValidQuestionCount(int count);

// The exam's parameters from its row (columns timeout, num_questions, num_q_ok,
// cat_name and arr_key_subj); the integers read as atoi reads them, a number beyond int as INT_MAX or INT_MIN.
TestParameters ParametersFromExamRow(const std::string& examKey, const Row& row);

// A question of the pool: only what picking looks at. The texts and the picture of a
// question are loaded only for the questions picked, so that a pool of hundreds of
// thousands of questions stays small and quick to load.
struct PoolEntry {
    std::string key;
    std::string key_subj;
    std::string arr_key_category;  // the stored key list, each key followed by ";"
};

// Whether the key list (keys separated by ";", empty pieces ignored) holds `key` whole.
bool ListHasKey(const std::string& keyList, const std::string& key);

// Every field of a question from a full row of the question query.
QuestionRecord QuestionFromRow(const Row& row);

// Shuffles uniformly. Each step draws r = draw() modulo the number of entries not yet
// placed and places that entry next; the entry it displaces takes its slot, so the
// shuffle is linear in the number of entries.
template <typename Entry>
void ShufflePool(std::vector<Entry>& pool, const std::function<unsigned()>& draw) {
    const std::size_t size = pool.size();
    for (std::size_t placed = 0; placed < size; ++placed) {
        const std::size_t r = draw() % (size - placed);
        if (r != 0)
            std::swap(pool[placed], pool[placed + r]);
    }
}

// Positions in the pool of the questions picked, in picking order. Sweeps go through the
// exam's subjects in order; each entry of the list takes the first question (not yet
// picked) of that subject that belongs to the exam's category. Picking stops once
// `num_questions` are picked or a sweep picks nothing.
// Without `draw` the questions of a subject come in pool order. With it, the fitting
// questions of each subject are shuffled first (subjects in order of first mention),
// which orders them as a shuffle of the whole pool would, uniformly, while only the
// fitting questions are moved: a large pool is not shuffled whole for thirty questions.
std::vector<std::size_t> PickQuestions(const std::vector<PoolEntry>& pool,
                                       const TestParameters& params,
                                       const std::function<unsigned()>& draw = {});

}  // namespace assembly
