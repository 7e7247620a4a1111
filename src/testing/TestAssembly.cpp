#include "testing/TestAssembly.h"

#include "engine/CEngine.h"
#include "engine/TextUtil.h"
#include "testing/AnswerFormat.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_map>
#include <utility>

namespace assembly {

namespace {
std::string Column(const Row& row, const char* name) {
    const auto it = row.find(name);
    return it == row.end() ? std::string() : it->second;
}

std::vector<std::string> SplitList(const std::string& list) {
    std::vector<std::string> items;
    text::Split(list, ";", items, false);
    return items;
}

wxString Display(const std::string& text) {
    return CEngine::FromUtf8(text);
}

}  // namespace

bool ListHasKey(const std::string& keyList, const std::string& key) {
    if (key.empty())
        return false;
    std::size_t start = 0;
    while (start <= keyList.size()) {
        std::size_t end = keyList.find(';', start);
        if (end == std::string::npos)
            end = keyList.size();
        if (end - start == key.size() && keyList.compare(start, key.size(), key) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

bool IsValidQuestionCount(int count) {
    return count >= kMinQuestions && count <= kMaxQuestions;
}

TestParameters ParametersFromExamRow(const std::string& examKey, const Row& row) {
    TestParameters params;
    params.key = examKey;
    params.timeout = text::DecimalInt(Column(row, "timeout"));
    params.num_questions = text::DecimalInt(Column(row, "num_questions"));
    params.num_q_ok = text::DecimalInt(Column(row, "num_q_ok"));
    params.key_category = Column(row, "cat_name");
    params.subjects = SplitList(Column(row, "arr_key_subj"));
    return params;
}

QuestionRecord QuestionFromRow(const Row& row) {
    QuestionRecord question;
    question.key = Column(row, "key");
    question.key_subj = Column(row, "key_subj");
    question.arr_key_category = SplitList(Column(row, "arr_key_category"));
    question.upd = Column(row, "upd");
    question.body = Display(Column(row, "body"));
    question.body_theory = Display(Column(row, "body_theory"));
    question.answers = answers::Decode(Column(row, "body_ans"));
    question.subj_name = Display(Column(row, "subj_name"));
    question.picture = Column(row, "picture");
    return question;
}

std::vector<std::size_t> PickQuestions(const std::vector<PoolEntry>& pool,
                                       const TestParameters& params,
                                       const std::function<unsigned()>& draw) {
    std::vector<std::size_t> picked;
    if (params.num_questions < 1)
        return picked;
    const std::size_t wanted = static_cast<std::size_t>(params.num_questions);

    // The fitting questions of each listed subject, in pool order; a subject listed
    // twice shares its queue, so it gets two picks per sweep.
    struct Queue {
        std::vector<std::size_t> positions;
        std::size_t next = 0;
    };
    std::unordered_map<std::string, Queue> queues;
    for (const std::string& subject : params.subjects)
        queues.emplace(subject, Queue());
    for (std::size_t i = 0; i < pool.size(); ++i) {
        const auto it = queues.find(pool[i].key_subj);
        if (it != queues.end() && ListHasKey(pool[i].arr_key_category, params.key_category))
            it->second.positions.push_back(i);
    }
    if (draw) {
        std::vector<const std::string*> shuffled;
        for (const std::string& subject : params.subjects) {
            const auto same = [&subject](const std::string* done) { return *done == subject; };
            if (std::find_if(shuffled.begin(), shuffled.end(), same) != shuffled.end())
                continue;
            shuffled.push_back(&subject);
            ShufflePool(queues[subject].positions, draw);
        }
    }

    while (picked.size() < wanted) {
        bool pickedInSweep = false;
        for (const std::string& subject : params.subjects) {
            Queue& queue = queues[subject];
            if (queue.next < queue.positions.size()) {
                picked.push_back(queue.positions[queue.next++]);
                pickedInSweep = true;
            }
            if (picked.size() == wanted)
                break;
        }
        if (!pickedInSweep)
            break;
    }
    return picked;
}

}  // namespace assembly
