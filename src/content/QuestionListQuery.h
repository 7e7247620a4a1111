// The questions as the question list shows them. A base may hold hundreds of thousands of
// questions, so the list keeps only what its three columns show, compactly: the texts stay
// UTF-8 in one block until a row is drawn, and the theme and category names are kept once
// for all the questions that share them. The editor reads the whole question it edits.
#pragma once

#include "testing/QuestionRecord.h"

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CEngine;

namespace questionlist {

class QuestionRows {
public:
    std::size_t size() const { return m_rows.size(); }
    bool empty() const { return m_rows.empty(); }

    const std::string& Key(std::size_t row) const { return m_rows[row].key; }
    // The theme's name ("Тема"), the category names joined with "," ("Категории") and the
    // question's text ("Текст вопроса").
    const wxString& SubjectName(std::size_t row) const;
    const wxString& CategoryNames(std::size_t row) const;
    wxString Body(std::size_t row) const;

private:
    friend QuestionRows Load(CEngine& engine);

    struct Entry {
        std::string key;
        std::uint32_t bodyBlock = 0;  // index into m_bodyBlocks
        std::uint32_t bodyOffset = 0;
        std::uint32_t bodyLength = 0;
        std::uint32_t subject = 0;     // index into m_subjectNames
        std::uint32_t categories = 0;  // index into m_categoryNames
    };
    // Appends a question's text to the last block, or to a new one when it does not fit.
    void AddBody(std::string_view body, Entry& entry);

    std::vector<Entry> m_rows;
    // The questions' texts, one after the other, in blocks that are filled but never grown:
    // one growing block was copied again and again while a large base was read.
    std::vector<std::string> m_bodyBlocks;
    std::vector<wxString> m_subjectNames;
    std::vector<wxString> m_categoryNames;
};

// Reads every live question in key order. Category names are those of every category
// (whatever its flag_deleted), ordered by category key and joined with ","; unknown keys
// are left out.
QuestionRows Load(CEngine& engine);

// The whole live question with this key, as the editor takes it (picture included);
// false when there is no such live question.
bool LoadQuestion(CEngine& engine, const std::string& key, QuestionRecord& question);

}  // namespace questionlist
