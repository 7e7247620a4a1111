// The HTML of the question page, the result page, the theory and the conditions.
#include "testing/TestPages.h"

#include <gtest/gtest.h>

namespace {

QuestionRecord Question(const wchar_t* body, std::vector<AnswerRecord> answers, int state) {
    QuestionRecord question;
    question.body = body;
    question.answers = std::move(answers);
    question.answerState = state;
    return question;
}

int Occurrences(const wxString& text, const wxString& piece) {
    int count = 0;
    for (size_t at = text.find(piece); at != wxString::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

TEST(ResultPageTest, ListsEveryAnswerWithItsColourAndTheVerdict) {
    const std::vector<AnswerRecord> answers = {{true, L"Да"}, {false, L"Нет"}};
    std::vector<QuestionRecord> test;
    for (int i = 0; i < 7; ++i)
        test.push_back(Question(L"В", answers, 0));
    test.push_back(Question(L"В", answers, 1));
    test.push_back(Question(L"В", answers, 1));
    test.push_back(Question(L"Пропущенный <i>вопрос</i>", answers, -2));

    const wxString passed = pages::BuildResultPage(test, 7, true, "/opt/t");
    EXPECT_EQ(Occurrences(passed, "<tr bgcolor=#ddffdd><td>"), 7);
    EXPECT_EQ(Occurrences(passed, "<tr bgcolor=#ffdddd><td>"), 2);
    EXPECT_EQ(Occurrences(passed, "<tr bgcolor=#ffffdd><td>"), 1);
    EXPECT_NE(passed.find(L"<tr bgcolor=#ffffdd><td>10</td><td><font size='-1'>Пропущенный <i>вопрос</i></font></td><td><font size='-1'>Пропущено</font></td><td><font size='-1'>Да</font></td><tr>"),
              wxString::npos);
    EXPECT_NE(passed.find(L"<tr bgcolor=#ffdddd><td>8</td><td><font size='-1'>В</font></td><td><font size='-1'>Нет</font></td><td><font size='-1'>Да</font></td><tr>"),
              wxString::npos);
    EXPECT_TRUE(passed.EndsWith(
        L"</table><h1><font color=#00ee00>Зачет Вы сдали</font></h1><br><font size='+2'>Итого ответов: верных - 7, неверных - 3</font><br><table border = 0><tr><td><font size='+2'>Что бы закончить Зачет нажмите кнопку </td><td><a href='mainmenu'><img src='/opt/t/files/button_back.png'></a></font></td></tr></table></center></body></html>"));
    EXPECT_TRUE(passed.StartsWith(
        L"<html><body link=#cc0000 alink=#cc0000 vlink=#cc0000 bgcolor=#eeeeee><meta charset=utf-8'><br><br><center><font size='+2'>Красным цветом выделены неверные ответы, зеленым цветом верные:</font><br><br><table border='1'><tr><td><b>№</b></td><td><b>Вопрос</b></td><td><b>Ваш ответ</b></td><td><b>Правильный ответ</b></td></tr><tr bgcolor=#ddffdd><td>1</td>"));

    const wxString failed = pages::BuildResultPage(test, 8, true, "/opt/t");
    EXPECT_NE(failed.find(L"</table><h1><font color=#ee0000>Зачет Вы не сдали</font></h1><font size='+2'>Итого"),
              wxString::npos);
}

TEST(ResultPageTest, LearningHasNoVerdictAndItsOwnClosingLine) {
    const std::vector<QuestionRecord> test = {
        Question(L"В", {{true, L"a"}, {true, L"b"}, {false, L"c"}}, 2)};
    const wxString page = pages::BuildResultPage(test, 0, false, "E");
    EXPECT_EQ(page.find(L"Зачет Вы"), wxString::npos);
    // Both right answers, run together.
    EXPECT_NE(page.find(L"<font size='-1'>c</font></td><td><font size='-1'>ab</font></td><tr>"),
              wxString::npos);
    EXPECT_NE(page.find(L"Итого ответов: верных - 0, неверных - 1</font><br><table border = 0><tr><td><font size='+2'>Что бы закончить Обучение, нажмите </td><td><a href='mainmenu'><img src='E/files/button_back.png'>"),
              wxString::npos);
}

TEST(TheoryPageTest, ShowsWhatTheQuestionHas) {
    const wxString header =
        L"<html><body link=#000000  alink=#000000  vlink=#000000 bgcolor=#eeeeee><meta charset=utf-8'><br><br><center><h2><font color=#aa0000>Ответ неверный</font></h2></center>";
    const wxString answer =
        L"<h2>Правильный ответ № 2:</h2>&nbsp&nbsp&nbsp&nbsp<font size='+2'>60</font><br>";
    const wxString theory =
        L"<h2>Информация:</h2>&nbsp&nbsp&nbsp&nbsp<font size='+2'><ul>Не более часа</ul></font>";
    EXPECT_EQ(pages::BuildTheoryPage(L"60", 2, L"Не более часа"),
              header + answer + theory + "</body></html>");
    EXPECT_EQ(pages::BuildTheoryPage(L"60", 2, ""), header + answer + "</body></html>");
    EXPECT_EQ(pages::BuildTheoryPage("", 0, L"Не более часа"), header + theory + "</body></html>");
}

TEST(ConditionsPageTest, ShowsTheNumbersInOrder) {
    EXPECT_EQ(pages::BuildConditionsPage(20, 30, 16),
              L"<html><body><center><h2>ЗАЧЕТ</h2></center><font size='+2'>&nbsp&nbsp&nbsp&nbspУсловия зачета: Вам необходимо ответить на <b>20</b> вопросов за <b>30</b> минут. Верных ответов должно быть не менее <b>16</b>. Для начала зачета введите ваши фамилию и инициалы, укажите подразделение. Затем нажмите \"начать зачет\".</font></body></html>");
}

TEST(QuestionPageTest, NumbersTheQuestionAndListsItsAnswers) {
    const QuestionRecord question =
        Question(L"Чем <b>тушат</b> масло?", {{true, L"Крышкой"}, {false, L"Водой"}}, -1);
    const wxString page = pages::BuildQuestionPage(question, 3, "");
    EXPECT_EQ(page,
              wxString(L"<html><body link=#000000  alink=#000000  vlink=#000000><meta charset=utf-8><center><br><br>") +
                  L"<h1><u>Вопрос № 3</u></h1>" +
                  L"<table><tr><td><font size='+2'>Чем <b>тушат</b> масло?</font></td></tr><tr><td align='center'><br></td></tr><tr align='center'><td align='left'>" +
                  L"<br><br><h2><u>Варианты ответов:</u></h2><table border='1' width='90%%'>" +
                  L"<tr><td width='30'><font size='+2' color=#ff0000><b>1.</b></td><td></font> <font size='+2'>Крышкой</font></td></tr>" +
                  L"<tr><td width='30'><font size='+2' color=#ff0000><b>2.</b></td><td></font> <font size='+2'>Водой</font></td></tr>" +
                  L"</table></center></body></html>");

    // The picture and the answers side by side.
    const wxString withPicture = pages::BuildQuestionPage(question, 1, "/tmp/zq_ab.bmp");
    EXPECT_NE(withPicture.find(L"<td align='left'><tr align='center'><td><table><tr><td valign='top'><img src='/tmp/zq_ab.bmp'></td><td valign='top'><h2><u>Варианты ответов:</u></h2><table border='1' width='90%%'>"),
              wxString::npos);
    EXPECT_TRUE(withPicture.EndsWith(L"<font size='+2'>Водой</font></td></tr></table></td></tr></table></td></tr></center></body></html>"));
}

}  // namespace
