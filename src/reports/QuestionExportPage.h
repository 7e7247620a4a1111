// The page of the question base export: every question with its number, text, picture,
// numbered answers (the right ones marked), subject and test categories.
#pragma once

#include "engine/Row.h"

#include <functional>
#include <string>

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
    // Writes a question's picture (hexadecimal text) under the name; true when written.
    std::function<bool(const std::string& name, const std::string& hex)> writePicture;
};

// The page (UTF-8) for the rows of kQuestionQuery, in their order.
std::string BuildPage(const Rows& questions, const Output& output);

}  // namespace questionexport
