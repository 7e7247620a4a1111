// The page of the question base export: every question with its number, text, picture,
// numbered answers (the right ones marked), subject and test categories.
#pragma once

#include "engine/Row.h"

#include <functional>
#include <future>
#include <string>
#include <vector>

namespace questionexport {

// The statement that lists the live questions whose subject exists, with the subject's name.
extern const char kQuestionQuery[];

// The picture file name of question `number`: "0003.png".
std::string PictureName(int number);

// The statement that joins the names of the categories in the list ("1;5;"); empty when
// the list names no category.
std::string CategoryStatement(const std::string& categoryKeys);

struct Output {
    // Runs a category statement; true and the joined names when a row came back.
    std::function<bool(const std::string& statement, std::string& names)> categoryNames;
    // Starts writing a question's picture (hexadecimal text, copied as needed) under the
    // name; the future tells whether it was written. The page waits for it only at its end.
    std::function<std::future<bool>(const std::string& name, const std::string& hex)> writePicture;
};

// The page (UTF-8), built one question at a time as the rows of kQuestionQuery come.
class PageBuilder {
public:
    explicit PageBuilder(const Output& output);
    // The next question.
    void Add(const Row& question);
    // The whole page, once every picture has been written or has failed.
    std::string Finish();

private:
    // Page text up to a picture's image tag, which is there only if the picture was written.
    struct Piece {
        std::string text;
        std::future<bool> written;
        std::string imageTag;
    };

    const Output& m_output;
    std::vector<Piece> m_pieces;
    std::string m_text;  // page text after the last picture
    int m_number = 0;
};

// The page for the rows of kQuestionQuery, in their order.
std::string BuildPage(const Rows& questions, const Output& output);

}  // namespace questionexport
