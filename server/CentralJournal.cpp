#include "CentralJournal.h"

#include "engine/FileIo.h"
#include "reports/HtmlText.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <iostream>

namespace tarvilserver {

namespace {

std::string Field(const Row& row, const char* name) {
    const auto found = row.find(name);
    return found == row.end() ? std::string() : found->second;
}

// A Julian day as local time "HH:MM:SS"; empty for Julian day 0 (an unfinished session)
// or a text that is not a day.
std::string LocalTime(const std::string& julian) {
    char* end = nullptr;
    const double day = std::strtod(julian.c_str(), &end);
    if (julian.empty() || *end != '\0' || !(day > 1.0) || day > 5373484.0)
        return {};
    const std::time_t seconds = static_cast<std::time_t>(std::llround((day - 2440587.5) * 86400.0));
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr)
        return {};
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

std::string DisplayDate(const std::string& isoDate) {
    return isoDate.substr(8, 2) + "." + isoDate.substr(5, 2) + "." + isoDate.substr(0, 4);
}

// A stored text as it may stand in the page: valid UTF-8 (else empty), escaped.
std::string Html(const std::string& text) {
    return htmltext::Escape(htmltext::Utf8OrEmpty(text));
}

std::string CsvField(const std::string& text) {
    std::string value = text;
    // A leading sign would make a spreadsheet take the cell for a formula.
    if (!value.empty() && std::string("=+-@\t\r").find(value[0]) != std::string::npos)
        value = "'" + value;
    std::string out = "\"";
    for (const char c : value)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

const char* Result(const JournalEntry& entry) {
    return entry.passed ? u8"Зачет" : u8"Не зачет";
}

}  // namespace

bool IsJournalDate(const std::string& date) {
    if (date.size() != 10 || date[4] != '-' || date[7] != '-')
        return false;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (date[i] < '0' || date[i] > '9')
            return false;
    const int month = std::stoi(date.substr(5, 2));
    const int day = std::stoi(date.substr(8, 2));
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

std::vector<JournalEntry> JournalEntries(SyncStore& store, const JournalRequest& request) {
    std::vector<JournalEntry> entries;
    for (const StoredSession& session : store.SessionsOfDay(request.date, request.station)) {
        const Row& row = session.fields;
        JournalEntry entry;
        entry.station = session.station;
        entry.userName = Field(row, "user_name");
        entry.certificate = Field(row, "user_certificate");
        entry.department = Field(row, "department");
        entry.exam = Field(row, "name_exam");
        entry.begin = LocalTime(Field(row, "date_begin"));
        entry.end = LocalTime(Field(row, "date_end"));
        entry.finished = !entry.end.empty();
        entry.questions = Field(row, "num_q_all");
        entry.right = Field(row, "num_q_ok");
        entry.passed = std::atoi(Field(row, "status").c_str()) == 1;
        entries.push_back(entry);
    }
    std::stable_sort(entries.begin(), entries.end(), [](const JournalEntry& a, const JournalEntry& b) {
        return a.station != b.station ? a.station < b.station : a.userName < b.userName;
    });
    return entries;
}

std::string JournalHtml(const std::vector<JournalEntry>& entries, const std::string& date) {
    std::string page =
        u8"<!DOCTYPE html>\n<html lang=\"ru\"><head><meta charset=\"utf-8\">"
        u8"<title>Ведомость сдачи зачета спасателями</title></head>\n<body>\n"
        u8"<h3 style=\"text-align:center\">Ведомость сдачи зачета спасателями</h3>\n"
        u8"<table border=\"1\" style=\"width:100%\">\n"
        u8"<tr style=\"background-color:#cccccc\"><th>№</th><th>Станция</th><th>ФИО</th>"
        u8"<th>Подразделение</th><th>Квалификация</th><th>Всего<br>вопросов</th>"
        u8"<th>Верных<br>ответов</th><th>Результат</th></tr>\n";
    // A row's number is its place in the day's list: unfinished sessions leave gaps.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const JournalEntry& entry = entries[i];
        if (!entry.finished)
            continue;
        page += "<tr><td style=\"text-align:center\">" + std::to_string(i + 1) + "</td><td>" +
                Html(entry.station) + "</td><td style=\"white-space:nowrap\">" + Html(entry.userName) +
                "</td><td style=\"text-align:center\">" + Html(entry.department) + "</td><td>" +
                Html(htmltext::StripTags(entry.exam)) + "</td><td style=\"text-align:center\">" +
                Html(entry.questions) + "</td><td style=\"text-align:center\">" + Html(entry.right) +
                "</td><td style=\"text-align:center\">" + Result(entry) + "</td></tr>\n";
    }
    page += u8"</table>\n<p><br><br><br>Дата: <u>" + Html(DisplayDate(date)) +
            u8"</u></p>\n<p style=\"text-align:right\">Подпись _______________ //</p>\n</body></html>\n";
    return page;
}

std::string JournalCsv(const std::vector<JournalEntry>& entries) {
    std::string out = "station,user_name,user_certificate,department,name_exam,begin,end,num_q_all,num_q_ok,result\r\n";
    for (const JournalEntry& entry : entries) {
        for (const std::string& value : {entry.station, entry.userName, entry.certificate, entry.department,
                                         entry.exam, entry.begin, entry.end, entry.questions, entry.right})
            out += CsvField(value) + ",";
        out += CsvField(entry.finished ? Result(entry) : u8"Не окончен") + "\r\n";
    }
    return out;
}

std::string JournalText(const std::vector<JournalEntry>& entries) {
    std::string out;
    for (const JournalEntry& entry : entries) {
        std::string line;
        for (const std::string& value : {entry.station, entry.begin, entry.finished ? entry.end : u8"Не окончен",
                                         entry.userName, entry.department, entry.exam, entry.questions, entry.right})
            line += htmltext::Utf8OrEmpty(value) + "\t";
        for (char& c : line)
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t')
                c = ' ';
        out += line + (entry.finished ? Result(entry) : "") + "\n";
    }
    return out;
}

bool WriteJournal(SyncStore& store, const JournalRequest& request, const std::string& path,
                  std::string& error) {
    if (!IsJournalDate(request.date)) {
        error = "the date must be written YYYY-MM-DD";
        return false;
    }
    const std::vector<JournalEntry> entries = JournalEntries(store, request);
    const std::string content = request.format == JournalFormat::Html  ? JournalHtml(entries, request.date)
                                : request.format == JournalFormat::Csv ? JournalCsv(entries)
                                                                       : JournalText(entries);
    if (path.empty()) {
        std::cout << content << std::flush;
        return true;
    }
    return fileio::WriteFileAtomically(path, fileio::Bytes(content.begin(), content.end()), error);
}

}  // namespace tarvilserver
