// An exam as held by the exam list and the exam editor.
#pragma once

#include <wx/string.h>

#include <string>
#include <vector>

struct ExamRecord {
    std::string key;
    std::string upd;
    wxString name;
    int timeout = 0;  // minutes
    int num_questions = 0;
    int num_q_ok = 0;
    std::string key_category;
    std::vector<std::string> arr_key_subj;
    wxString cat_name;
};
