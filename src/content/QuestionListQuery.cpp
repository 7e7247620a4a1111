#include "content/QuestionListQuery.h"

#include "content/RowValues.h"
#include "engine/CEngine.h"
#include "testing/AnswerFormat.h"

#include <algorithm>
#include <deque>
#include <string_view>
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

// Names of the categories of a key list, in category key order, each once.
wxString JoinNames(const CategoryNames& categories, const std::string& keyList) {
    std::vector<std::string> keys;
    CEngine::Split(keyList, ";", keys, false);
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

// Numbers the distinct texts met, so that each is turned into its display name once.
class TextNumbers {
public:
    // The number of `text` and whether it was met for the first time.
    std::pair<std::uint32_t, bool> Number(const char* text) {
        const std::string_view view(text != nullptr ? text : "");
        const auto found = m_numbers.find(view);
        if (found != m_numbers.end())
            return {found->second, false};
        // A deque never moves its elements, so the views into them stay valid.
        m_texts.emplace_back(view);
        const auto number = static_cast<std::uint32_t>(m_numbers.size());
        m_numbers.emplace(m_texts.back(), number);
        return {number, true};
    }

private:
    std::deque<std::string> m_texts;
    std::unordered_map<std::string_view, std::uint32_t> m_numbers;
};

const char* const kQuestionColumns =
    "SELECT question.key, question.upd, question.body, question.body_theory, "
    "question.body_ans, question.arr_key_category, question.key_subj, subject.name AS "
    "subj_name, question.picture FROM question LEFT JOIN subject ON(subject.key = "
    "question.key_subj) WHERE question.flag_deleted = 0";

}  // namespace

const wxString& QuestionRows::SubjectName(std::size_t row) const {
    return m_subjectNames[m_rows[row].subject];
}

const wxString& QuestionRows::CategoryNames(std::size_t row) const {
    return m_categoryNames[m_rows[row].categories];
}

wxString QuestionRows::Body(std::size_t row) const {
    const Entry& entry = m_rows[row];
    return CEngine::FromUtf8(m_bodyBlocks[entry.bodyBlock].substr(entry.bodyOffset, entry.bodyLength));
}

void QuestionRows::AddBody(std::string_view body, Entry& entry) {
    constexpr std::size_t kBlockBytes = 1 << 20;
    if (m_bodyBlocks.empty() ||
        m_bodyBlocks.back().capacity() - m_bodyBlocks.back().size() < body.size()) {
        m_bodyBlocks.emplace_back();
        m_bodyBlocks.back().reserve(std::max(kBlockBytes, body.size()));
    }
    std::string& block = m_bodyBlocks.back();
    entry.bodyBlock = static_cast<std::uint32_t>(m_bodyBlocks.size() - 1);
    entry.bodyOffset = static_cast<std::uint32_t>(block.size());
    entry.bodyLength = static_cast<std::uint32_t>(body.size());
    block.append(body);
}

QuestionRows Load(CEngine& engine) {
    const CategoryNames categories = LoadCategoryNames(engine);
    QuestionRows result;
    // Questions of one theme share its name: the theme is told by the stored key_subj,
    // which the join compares with the theme's key.
    TextNumbers subjects;
    TextNumbers categoryLists;
    engine.QueryColumns(
        "SELECT question.key, question.body, question.arr_key_category, question.key_subj, "
        "subject.name AS subj_name FROM question LEFT JOIN subject ON(subject.key = "
        "question.key_subj) WHERE question.flag_deleted = 0 ORDER BY question.key;",
        [&](CEngine::ColumnValues values) {
            QuestionRows::Entry entry;
            entry.key = values[0] != nullptr ? values[0] : "";
            const std::string_view body(values[1] != nullptr ? values[1] : "");
            result.AddBody(body, entry);

            const auto [categoryNumber, newList] = categoryLists.Number(values[2]);
            if (newList)
                result.m_categoryNames.push_back(
                    JoinNames(categories, values[2] != nullptr ? values[2] : ""));
            entry.categories = categoryNumber;

            // A NULL theme key joins no theme, like an empty one.
            const auto [subjectNumber, newSubject] = subjects.Number(values[3]);
            if (newSubject)
                result.m_subjectNames.push_back(
                    CEngine::FromUtf8(values[4] != nullptr ? values[4] : ""));
            entry.subject = subjectNumber;
            result.m_rows.push_back(std::move(entry));
        });
    return result;
}

bool LoadQuestion(CEngine& engine, const std::string& key, QuestionRecord& question) {
    Rows rows;
    engine.Query(CEngine::FromUtf8(std::string(kQuestionColumns) + " AND question.key = '" +
                                   CEngine::SqlEscape(key) + "';"),
                 rows);
    if (rows.empty())
        return false;
    const Row& row = rows[0];
    question = QuestionRecord();
    question.key = rowvalue::Text(row, "key");
    question.upd = rowvalue::Text(row, "upd");
    question.body = rowvalue::Display(row, "body");
    question.body_theory = rowvalue::Display(row, "body_theory");
    question.answers = answers::Decode(rowvalue::Text(row, "body_ans"));
    CEngine::Split(rowvalue::Text(row, "arr_key_category"), ";", question.arr_key_category, false);
    question.key_subj = rowvalue::Text(row, "key_subj");
    question.subj_name = rowvalue::Display(row, "subj_name");
    question.picture = rowvalue::Text(row, "picture");
    question.categoryNames = JoinNames(LoadCategoryNames(engine), rowvalue::Text(row, "arr_key_category"));
    question.answerState = -1;
    return true;
}

}  // namespace questionlist
