// Assembly of a test from the question pool: the exam's parameters, the shuffle of the
// pool and the picking of questions subject by subject, in sweeps.
#pragma once

#include "engine/Row.h"
#include "testing/QuestionRecord.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace assembly {

// Number of questions a test may have.
inline constexpr int kMinQuestions = 1;
inline constexpr int kMaxQuestions = 100;

bool IsValidQuestionCount(int count);

// The exam's parameters from its row (columns timeout, num_questions, num_q_ok,
// cat_name and arr_key_subj); the integers read as atoi reads them, a number beyond int as INT_MAX or INT_MIN.
TestParameters ParametersFromExamRow(const std::string& examKey, const Row& row);

// A pool entry from a row: key, key_subj and the split arr_key_category (the texts of a
// question are loaded only for the questions picked).
QuestionRecord PoolEntryFromRow(const Row& row);

// Every field of a question from a full row of the question query.
QuestionRecord QuestionFromRow(const Row& row);

// Shuffles the pool uniformly. Each step draws r = draw() modulo the number of entries
// not yet placed and places that entry next; the entry it displaces takes its slot, so
// the shuffle is linear in the pool's size.
void ShufflePool(std::vector<QuestionRecord>& pool, const std::function<unsigned()>& draw);

// Positions in the pool of the questions picked, in picking order. Sweeps go through the
// exam's subjects in order; each entry of the list takes the first question of the pool
// (in pool order, not yet picked) of that subject that belongs to the exam's category.
// Picking stops once `num_questions` are picked or a sweep picks nothing.
std::vector<std::size_t> PickQuestions(const std::vector<QuestionRecord>& pool,
                                       const TestParameters& params);

}  // namespace assembly
