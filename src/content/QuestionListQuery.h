// The questions as the question list shows them: theme name and category names
// included, the picture text left out (the editor reads it for the one question edited).
#pragma once

#include "testing/QuestionRecord.h"

#include <string>
#include <vector>

class CEngine;

namespace questionlist {

// Reads every live question in key order. Category names are looked up in one query
// (whatever their flag_deleted), ordered by category key and joined with ",".
std::vector<QuestionRecord> Load(CEngine& engine);

// The stored picture text of one question.
std::string LoadPicture(CEngine& engine, const std::string& key);

}  // namespace questionlist
