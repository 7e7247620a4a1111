// Assembly of a test from the database: reads the exam, loads the pool of live
// questions, shuffles and picks it, then loads the texts and pictures of the questions
// picked only.
#pragma once

#include "testing/QuestionRecord.h"
#include "testing/TestAssembly.h"

#include <string>
#include <vector>

namespace assembly {

enum class Outcome {
    Ready,               // the test holds num_questions questions
    ExamError,           // no such exam, or a number of questions outside 1 to 100
    NotEnoughQuestions,  // the base has too few fitting questions
};

// Key, theme and category list of every live question, in key order: what picking needs.
extern const char kPoolQuery[];

Outcome AssembleTest(const std::string& examKey, TestParameters& params,
                     std::vector<PoolEntry>& pool, std::vector<QuestionRecord>& test);

}  // namespace assembly
