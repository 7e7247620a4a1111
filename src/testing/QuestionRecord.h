// A question as held in memory by the test, the question list and the question editor,
// one of its answers, and the parameters of the exam under test.
#pragma once

#include <wx/string.h>

#include <string>
#include <vector>

struct AnswerRecord {
    bool isRight = false;
    wxString text;
};

struct QuestionRecord {
    std::string key;
    std::string upd;
    wxString body;
    wxString body_theory;
    std::vector<AnswerRecord> answers;
    std::vector<std::string> arr_key_category;
    std::string key_subj;
    std::string picture;     // upper-case hexadecimal of the image file; empty: none
    wxString subj_name;
    wxString categoryNames;  // joined with ","
    int answerState = -1;    // -1 not answered, -2 skipped, >= 0 index of the chosen answer
};

struct TestParameters {
    std::string key;
    int timeout = 0;
    int num_questions = 0;
    int num_q_ok = 0;
    std::string key_category;
    std::vector<std::string> subjects;
};
