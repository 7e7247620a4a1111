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

PageBuilder::PageBuilder(const Output& output) : m_output(output) {
    m_text += "<html><body link=#cc0000 alink=#cc0000 vlink=#cc0000 bgcolor=#eeeeee>";
    m_text += "<meta charset=utf-8><center>";
    m_text += "<center><table border='1'>";
}

void PageBuilder::Add(const Row& question) {
    const int number = ++m_number;
    m_text += u8"<tr><td><H2>Вопрос № " + std::to_string(number) + "</H2>" + Text(question, "body");
    const auto picture = question.find("picture");  // hexadecimal digits, not a text
    if (picture != question.end() && !picture->second.empty()) {
        const std::string name = PictureName(number);
        Piece piece;
        piece.written = m_output.writePicture(name, picture->second);
        piece.text = std::move(m_text);
        piece.imageTag = "<br><img src='" + name + "'>";
        m_pieces.push_back(std::move(piece));
        m_text.clear();
    }
    m_text += u8"<br><br><h3>Варианты ответа:</h3>";
    AppendAnswers(m_text, Text(question, "body_ans"));
    m_text += u8"<h3>Предмет подготовки:</h3>" + Text(question, "subject");
    m_text += u8"<br><h3>Категории тестов:</h3>";
    // A question without categories shows nothing here and runs no statement.
    const std::string statement = CategoryStatement(Text(question, "arr_key_category"));
    std::string names;
    if (!statement.empty() && m_output.categoryNames(statement, names))
        m_text += text::ValidUtf8(names);
    m_text += "<br><br></td></tr>";
}

std::string PageBuilder::Finish() {
    std::size_t size = m_text.size() + 64;
    for (const Piece& piece : m_pieces) size += piece.text.size() + piece.imageTag.size();
    std::string page;
    page.reserve(size);
    for (Piece& piece : m_pieces) {
        page += piece.text;
        if (piece.written.get())
            page += piece.imageTag;
    }
    page += m_text;
    page += "</table></center>";
    page += "</body></html>";
    return page;
}

std::string BuildPage(const Rows& questions, const Output& output) {
    PageBuilder builder(output);
    for (const Row& question : questions)
        builder.Add(question);
    return builder.Finish();
}

}  // namespace questionexport
