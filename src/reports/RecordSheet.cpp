#include "reports/RecordSheet.h"

#include "engine/TextUtil.h"
#include "reports/HtmlText.h"
#include "reports/SessionJournal.h"

namespace journal {

namespace {

// A database value as it may enter the page: a damaged sequence shows as U+FFFD.
std::string Value(const Row& row, const std::string& column) {
    return text::ValidUtf8(Column(row, column));
}

// The trainee's name on one line: each space printed as a white underscore.
std::string NameCell(const std::string& name) {
    const std::string escaped = htmltext::Escape(name);
    std::string out;
    for (const char c : escaped) {
        if (c == ' ')
            out += "<font color='#ffffff'>_</font>";
        else
            out += c;
    }
    return out;
}

void AppendRow(std::string& page, std::size_t index, const Row& row) {
    page += "<tr><td><center>" + std::to_string(index + 1) + "</center></td><td><nobr>";
    page += NameCell(Value(row, "user_name"));
    page += "</nobr></td><td align='center'>" + htmltext::Escape(Value(row, "department"));
    page += "</td><td>" + Value(row, "name_exam");
    page += "</td><td align='center'>" + htmltext::Escape(Value(row, "num_q_all"));
    page += "</td><td align='center'>" + htmltext::Escape(Value(row, "num_q_ok"));
    page += "</td><td align='center'>";
    page += IsPassed(row) ? u8"Зачет" : u8"Не зачет";
    page += "</td></tr>";
}

}  // namespace

std::string BuildRecordSheet(const Rows& sessions, const std::string& dateText,
                             const std::string& examinerName) {
    std::string page;
    page += "<html><body link=#cc0000 alink=#cc0000 vlink=#cc0000 bgcolor=#ffffff>";
    page += "<meta charset=utf-8><center>";
    page += u8"<h3>Ведомость сдачи зачета спасателями</h3>";
    page += "<table border='1' width='100%%'>";
    page += u8"<tr bgcolor='#cccccc'><td>№</td><td><b>ФИО</b></td><td><b>Подразделение</b></td>"
            u8"<td align='center'><b>Квалификация</b></td><td align='center'><b>Всего<br>вопросов"
            u8"</b></td><td align='center'><b>Верных<br>ответов</b></td><td align='center'><b>"
            u8"Результат</b></td></tr>";
    for (std::size_t i = 0; i < sessions.size(); ++i)
        if (IsOnRecordSheet(sessions[i]))
            AppendRow(page, i, sessions[i]);
    page += "</table>";
    page += u8"<br><br><br><table width='100%%'><tr><td align='left'><font size='+1'>Дата: <u>" +
            dateText + "</u></font></td><td align='right'><font size='+1'><nobr>";
    // Typed by the operator: plain text, like the trainee's name.
    page += u8"Подпись _______________ /" + htmltext::Escape(text::ValidUtf8(examinerName)) + "/";
    page += "</nobr></font></td></tr></table>";
    page += "</body></html>";
    return page;
}

}  // namespace journal
