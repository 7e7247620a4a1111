#include "testing/TestPages.h"

#include "testing/TestRun.h"

#include <wx/translation.h>

namespace pages {

wxString BuildQuestionPage(const QuestionRecord& question, int number,
                           const wxString& picturePath) {
    wxString page;
    page << L"<html><body link=#000000  alink=#000000  vlink=#000000><meta charset=utf-8><center><br><br>";
    page << wxString::Format(L"<h1><u>Вопрос № %d</u></h1>", number);
    page << L"<table><tr><td><font size='+2'>" << question.body
         << L"</font></td></tr><tr><td align='center'><br></td></tr><tr align='center'><td align='left'>";
    // A picture stands beside the answers, not above them: above, it pushed them below
    // the visible part of the page on a screen 768 pixels high.
    if (!picturePath.empty())
        page << L"<tr align='center'><td><table><tr><td valign='top'><img src='" << picturePath
             << L"'></td><td valign='top'>";
    else
        page << L"<br><br>";
    page << L"<h2><u>Варианты ответов:</u></h2>";
    page << L"<table border='1' width='90%%'>";
    for (std::size_t k = 0; k < question.answers.size(); ++k) {
        page << wxString::Format(
                    L"<tr><td width='30'><font size='+2' color=#ff0000><b>%d.</b></td><td></font> <font size='+2'>",
                    static_cast<int>(k) + 1)
             << question.answers[k].text << L"</font></td></tr>";
    }
    page << L"</table>";
    if (!picturePath.empty())
        page << L"</td></tr></table></td></tr>";
    page << L"</center></body></html>";
    return page;
}

wxString BuildResultPage(const std::vector<QuestionRecord>& test, int passMark, bool isExam,
                         const wxString& exeFolder) {
    const int right = run::CountRight(test);
    const int total = static_cast<int>(test.size());
    wxString page;
    page << L"<html><body link=#cc0000 alink=#cc0000 vlink=#cc0000 bgcolor=#eeeeee><meta charset=utf-8'><br><br><center>";
    page << L"<font size='+2'>Красным цветом выделены неверные ответы, зеленым цветом верные:</font><br><br>";
    page << L"<table border='1'>";
    page << L"<tr><td><b>№</b></td><td><b>Вопрос</b></td><td><b>Ваш ответ</b></td><td><b>Правильный ответ</b></td></tr>";
    for (int j = 0; j < total; ++j) {
        const QuestionRecord& question = test[j];
        const bool answered = run::IsValidAnswer(question, question.answerState);
        if (!answered)
            page << L"<tr bgcolor=#ffffdd><td>";
        else if (question.answers[question.answerState].isRight)
            page << L"<tr bgcolor=#ddffdd><td>";
        else
            page << L"<tr bgcolor=#ffdddd><td>";
        page << wxString::Format("%d", j + 1);
        page << L"</td><td><font size='-1'>" << question.body;
        page << L"</font></td><td><font size='-1'>";
        if (answered)
            page << question.answers[question.answerState].text;
        else
            page << _(L"Пропущено");
        page << L"</font></td><td><font size='-1'>";
        for (const AnswerRecord& answer : question.answers)
            if (answer.isRight)
                page << answer.text;
        page << L"</font></td><tr>";
    }
    page << L"</table>";
    if (isExam) {
        if (run::IsPassed(right, passMark))
            page << _(L"<h1><font color=#00ee00>Зачет Вы сдали</font></h1><br>");
        else
            page << _(L"<h1><font color=#ee0000>Зачет Вы не сдали</font></h1>");
    }
    page << wxString::Format(_(L"<font size='+2'>Итого ответов: верных - %d, неверных - %d</font>"),
                             right, total - right);
    if (isExam)
        page << _(L"<br><table border = 0><tr><td><font size='+2'>Что бы закончить Зачет нажмите кнопку </td><td><a href='mainmenu'><img src='");
    else
        page << _(L"<br><table border = 0><tr><td><font size='+2'>Что бы закончить Обучение, нажмите </td><td><a href='mainmenu'><img src='");
    page << exeFolder << L"/files/button_back.png'></a></font></td></tr></table>";
    page << L"</center></body></html>";
    return page;
}

wxString BuildTheoryPage(const wxString& answerText, int answerNumber,
                         const wxString& theoryText) {
    wxString page;
    page << _(L"<html><body link=#000000  alink=#000000  vlink=#000000 bgcolor=#eeeeee><meta charset=utf-8'><br><br><center><h2><font color=#aa0000>Ответ неверный</font></h2></center>");
    if (!answerText.empty())
        page << wxString::Format(_(L"<h2>Правильный ответ № %d:</h2>&nbsp&nbsp&nbsp&nbsp<font size='+2'>"),
                                 answerNumber)
             << answerText << L"</font><br>";
    if (!theoryText.empty())
        page << _(L"<h2>Информация:</h2>&nbsp&nbsp&nbsp&nbsp<font size='+2'><ul>") << theoryText
             << L"</ul></font>";
    page << L"</body></html>";
    return page;
}

wxString BuildConditionsPage(int numQuestions, int timeoutMinutes, int numQOk) {
    return wxString::Format(
        _(L"<html><body><center><h2>ЗАЧЕТ</h2></center><font size='+2'>&nbsp&nbsp&nbsp&nbspУсловия зачета: Вам необходимо ответить на <b>%d</b> вопросов за <b>%d</b> минут. Верных ответов должно быть не менее <b>%d</b>. Для начала зачета введите ваши фамилию и инициалы, укажите подразделение. Затем нажмите \"начать зачет\".</font></body></html>"),
        numQuestions, timeoutMinutes, numQOk);
}

}  // namespace pages
