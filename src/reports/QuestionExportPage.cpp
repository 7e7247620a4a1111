#include "reports/QuestionExportPage.h"

#include "engine/CEngine.h"
#include "engine/TextUtil.h"
#include "reports/HtmlText.h"
#include "testing/AnswerFormat.h"

#include <vector>

namespace questionexport {

const char kQuestionQuery[] =
    "SELECT question.key, body, body_ans, arr_key_category, picture, subject.name AS subject "
    "FROM question, subject WHERE subject.key=question.key_subj and question.flag_deleted = 0;";

namespace {

// A database value as it may enter the page: a damaged sequence shows as U+FFFD.
std::string Text(const Row& row, const char* column) {
    const auto found = row.find(column);
    return found == row.end() ? std::string() : text::ValidUtf8(found->second);
}

void AppendAnswers(std::string& page, const std::string& bodyAns) {
    int number = 0;
    for (const answers::Piece& piece : answers::DecodePieces(bodyAns)) {
        page += text::FormatBounded(64, "&nbsp&nbsp&nbsp&nbsp %d) ", ++number);
        if (piece.isRight)
            page += u8"[верный] <b>" + piece.text + "</b>. ";
        else
            page += piece.text + " .";
        page += "<br>";
    }
}

}  // namespace

std::string PictureName(int number) {
    return text::FormatBounded(32, "%04d.png", number);
}

std::string CategoryStatement(const std::string& categoryKeys) {
    std::vector<std::string> keys;
    text::Split(categoryKeys, ";", keys, false);
    if (keys.empty())
        return std::string();
    std::string statement =
        "SELECT GROUP_CONCAT(name, ', <br>') AS categotyes FROM category WHERE key IN(";
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i > 0)
            statement += ",";
        statement += "'" + CEngine::SqlEscape(keys[i]) + "'";
    }
    return statement + ");";
}

std::string BuildPage(const Rows& questions, const Output& output) {
    std::string page;
    page += "<html><body link=#cc0000 alink=#cc0000 vlink=#cc0000 bgcolor=#eeeeee>";
    page += "<meta charset=utf-8><center>";
    page += "<center><table border='1'>";
    int number = 0;
    for (const Row& row : questions) {
        ++number;
        page += u8"<tr><td><H2>Вопрос № " + std::to_string(number) + "</H2>" + Text(row, "body");
        const auto picture = row.find("picture");  // hexadecimal digits, not a text
        if (picture != row.end() && !picture->second.empty()) {
            const std::string name = PictureName(number);
            if (output.writePicture(name, picture->second))
                page += "<br><img src='" + name + "'>";
        }
        page += u8"<br><br><h3>Варианты ответа:</h3>";
        AppendAnswers(page, Text(row, "body_ans"));
        page += u8"<h3>Предмет подготовки:</h3>" + Text(row, "subject");
        page += u8"<br><h3>Категории тестов:</h3>";
        // A question without categories shows nothing here and runs no statement.
        const std::string statement = CategoryStatement(Text(row, "arr_key_category"));
        std::string names;
        if (!statement.empty() && output.categoryNames(statement, names))
            page += text::ValidUtf8(names);
        page += "<br><br></td></tr>";
    }
    page += "</table></center>";
    page += "</body></html>";
    return page;
}

}  // namespace questionexport
