#include "content/QuestionListQuery.h"

#include "content/RowValues.h"
#include "engine/CEngine.h"
#include "testing/AnswerFormat.h"

#include <algorithm>
#include <unordered_map>

namespace questionlist {

namespace {

// All category names in key order, and the position of each key in that order.
struct CategoryNames {
    std::vector<wxString> names;
    std::unordered_map<std::string, std::size_t> positionOfKey;
};

CategoryNames LoadCategoryNames(CEngine& engine) {
    Rows rows;
    engine.Query("SELECT key, name FROM category ORDER BY key;", rows);
    CategoryNames result;
    result.names.reserve(rows.size());
    for (const Row& row : rows) {
        result.positionOfKey.emplace(rowvalue::Text(row, "key"), result.names.size());
        result.names.push_back(rowvalue::Display(row, "name"));
    }
    return result;
}

// Names of the question's categories, in category key order, each once.
wxString JoinNames(const CategoryNames& categories, const std::vector<std::string>& keys) {
    std::vector<std::size_t> positions;
    for (const std::string& key : keys) {
        const auto found = categories.positionOfKey.find(key);
        if (found != categories.positionOfKey.end())
            positions.push_back(found->second);
    }
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    wxString joined;
    for (std::size_t position : positions) {
        if (!joined.empty())
            joined += ",";
        joined += categories.names[position];
    }
    return joined;
}

}  // namespace

std::vector<QuestionRecord> Load(CEngine& engine) {
    Rows rows;
    engine.Query(
        "SELECT question.key, question.upd, question.body, question.body_theory, "
        "question.body_ans, question.arr_key_category, question.key_subj, subject.name AS "
        "subj_name FROM question LEFT JOIN subject ON(subject.key = question.key_subj) WHERE "
        "question.flag_deleted = 0 ORDER BY question.key;",
        rows);
    const CategoryNames categories = LoadCategoryNames(engine);
    std::vector<QuestionRecord> records(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        QuestionRecord& question = records[i];
        question.key = rowvalue::Text(row, "key");
        question.upd = rowvalue::Text(row, "upd");
        question.body = rowvalue::Display(row, "body");
        question.body_theory = rowvalue::Display(row, "body_theory");
        question.answers = answers::Decode(rowvalue::Text(row, "body_ans"));
        CEngine::Split(rowvalue::Text(row, "arr_key_category"), ";", question.arr_key_category,
                       false);
        question.key_subj = rowvalue::Text(row, "key_subj");
        question.subj_name = rowvalue::Display(row, "subj_name");
        question.categoryNames = JoinNames(categories, question.arr_key_category);
        question.answerState = -1;
    }
    return records;
}

std::string LoadPicture(CEngine& engine, const std::string& key) {
    Rows rows;
    engine.Query("SELECT picture FROM question WHERE key = '" +
                     CEngine::FromUtf8(CEngine::SqlEscape(key)) + "';",
                 rows);
    return rows.empty() ? std::string() : rowvalue::Text(rows[0], "picture");
}

}  // namespace questionlist
