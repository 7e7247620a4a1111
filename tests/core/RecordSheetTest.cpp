// The record sheet of the session journal and the HTML text helpers it uses.
#include "reports/HtmlText.h"
#include "reports/RecordSheet.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kHead =
    "<html><body link=#cc0000 alink=#cc0000 vlink=#cc0000 bgcolor=#ffffff>"
    "<meta charset=utf-8><center>"
    u8"<h3>Ведомость сдачи зачета спасателями</h3>"
    "<table border='1' width='100%%'>"
    u8"<tr bgcolor='#cccccc'><td>№</td><td><b>ФИО</b></td><td><b>Подразделение</b></td>"
    u8"<td align='center'><b>Квалификация</b></td><td align='center'><b>Всего<br>вопросов</b></td>"
    u8"<td align='center'><b>Верных<br>ответов</b></td><td align='center'><b>Результат</b></td></tr>";

std::string Tail(const std::string& date, const std::string& examiner) {
    return "</table>"
           u8"<br><br><br><table width='100%%'><tr><td align='left'><font size='+1'>Дата: <u>" +
           date + "</u></font></td><td align='right'><font size='+1'><nobr>" +
           u8"Подпись _______________ /" + examiner + "/" +
           "</nobr></font></td></tr></table></body></html>";
}

Row Session(const std::string& name, const std::string& unit, const std::string& exam,
            const std::string& dateEnd, const std::string& status) {
    return Row{{"user_name", name}, {"department", unit}, {"name_exam", exam},
               {"date_end", dateEnd}, {"num_q_all", "10"}, {"num_q_ok", "8"},
               {"status", status}};
}

TEST(RecordSheetTest, DayWithoutSessionsHasTheHeaderRowThenDateAndSignature) {
    EXPECT_EQ(journal::BuildRecordSheet({}, "14.12.2026", u8"Петров П.П."),
              kHead + Tail("14.12.2026", u8"Петров П.П."));
    // An empty examiner name leaves two slashes with nothing between them.
    EXPECT_EQ(journal::BuildRecordSheet({}, "01.02.2026", ""), kHead + Tail("01.02.2026", ""));
}

TEST(RecordSheetTest, FinishedSessionsAreNumberedByTheirPlaceInTheJournal) {
    const Rows sessions = {
        Session(u8"Алексеев А. А.", u8"ПСЧ-1", u8"<b>Спасатель</b>", "2026-12-14", "1"),
        Session(u8"Борисов Б.Б.", u8"ПСЧ-2", u8"Водолаз", "-4713-11-24", "0"),  // unfinished
        Session(u8"Васильев В.В.", u8"ПСЧ-3", u8"Водолаз", "2026-12-14", "0"),
        Session(u8"Григорьев Г.Г.", u8"ПСЧ-4", u8"Водолаз", "", "0"),  // no end at all
    };
    const std::string white = "<font color='#ffffff'>_</font>";
    const std::string expectedRows =
        "<tr><td><center>1</center></td><td><nobr>" u8"Алексеев" + white + u8"А." + white +
        u8"А.</nobr></td><td align='center'>ПСЧ-1</td><td><b>Спасатель</b></td>"
        "<td align='center'>10</td><td align='center'>8</td><td align='center'>Зачет</td></tr>"
        "<tr><td><center>3</center></td><td><nobr>" u8"Васильев" + white +
        u8"В.В.</nobr></td><td align='center'>ПСЧ-3</td><td>Водолаз</td>"
        "<td align='center'>10</td><td align='center'>8</td><td align='center'>Не зачет</td></tr>";
    EXPECT_EQ(journal::BuildRecordSheet(sessions, "14.12.2026", u8"Петров"),
              kHead + expectedRows + Tail("14.12.2026", u8"Петров"));
}

TEST(RecordSheetTest, TraineeTextsCannotAddMarkupButTheQualificationKeepsItsTags) {
    const Rows sessions = {Session("<script>alert('x')</script>", "A&B <i>\"C\"</i>",
                                   "<b>Q</b>", "2026-12-14", "1")};
    const std::string page = journal::BuildRecordSheet(sessions, "14.12.2026", "");
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    EXPECT_EQ(page.find("<i>"), std::string::npos);
    EXPECT_NE(page.find("<nobr>&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;</nobr>"),
              std::string::npos);
    EXPECT_NE(page.find("<td align='center'>A&amp;B &lt;i&gt;&quot;C&quot;&lt;/i&gt;</td>"),
              std::string::npos)
        << "the unit is escaped and, unlike the name, keeps its spaces";
    EXPECT_NE(page.find("<td><b>Q</b></td>"), std::string::npos);
}

TEST(RecordSheetTest, DamagedTextKeepsAllButItsBadBytes) {
    const Rows sessions = {Session("\xD0\x90\xFF", u8"ПСЧ", "\xC0\x80", "2026-12-14", "1")};
    const std::string page = journal::BuildRecordSheet(sessions, "14.12.2026", "\xFF");
    EXPECT_NE(page.find(u8"<nobr>А\uFFFD</nobr></td><td align='center'>ПСЧ</td>"
                        u8"<td>\uFFFD\uFFFD</td>"),
              std::string::npos);
    EXPECT_NE(page.find(u8"/\uFFFD/"), std::string::npos);
}

// The examiner's name is typed for the sheet and the counts come from rows that a server
// may have sent: all of them are text on the page, never markup.
TEST(RecordSheetTest, ExaminerNameAndCountsCannotAddMarkup) {
    Row session = Session(u8"Иванов", u8"ПСЧ", "<b>Q</b>", "2026-12-14", "1");
    session["num_q_all"] = "<font size='+7' color='red'>10</font>";
    session["num_q_ok"] = "8&nbsp;<i>";
    const std::string page = journal::BuildRecordSheet(
        {session}, "14.12.2026", "<font size='+7' color='red'>Петров</font> & Co");
    EXPECT_EQ(page.find("<font size='+7'"), std::string::npos);
    EXPECT_EQ(page.find("<i>"), std::string::npos);
    EXPECT_NE(page.find(u8"/&lt;font size=&#39;+7&#39; color=&#39;red&#39;&gt;Петров&lt;/font&gt; "
                        u8"&amp; Co/"),
              std::string::npos);
    EXPECT_NE(page.find("<td align='center'>&lt;font size=&#39;+7&#39; color=&#39;red&#39;&gt;10"
                        "&lt;/font&gt;</td><td align='center'>8&amp;nbsp;&lt;i&gt;</td>"),
              std::string::npos);
    EXPECT_NE(page.find("<td><b>Q</b></td>"), std::string::npos) << "the qualification keeps its tags";
}

TEST(HtmlTextTest, Escape) {
    EXPECT_EQ(htmltext::Escape(u8"Иванов И.И."), u8"Иванов И.И.");
    EXPECT_EQ(htmltext::Escape("a<b>&\"'"), "a&lt;b&gt;&amp;&quot;&#39;");
    EXPECT_EQ(htmltext::Escape("&amp;"), "&amp;amp;");
}

TEST(HtmlTextTest, StripTagsRemovesWhatTheTagPatternMatches) {
    const struct {
        std::string in, out;
    } cases[] = {
        {u8"<b>Спасатель</b> 1 класса", u8"Спасатель 1 класса"},
        {"a<>b", "a<>b"},               // "<>" has nothing between the brackets
        {"x < y", "x < y"},             // never closed
        {"<a<b>c", "c"},                // the first "<" starts the match
        {"1 > 0 <br>2", "1 > 0 2"},
        {"<font color='red'>r</font>", "r"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(htmltext::StripTags(c.in), c.out) << c.in;
}

}  // namespace
