#include "reports/SessionJournal.h"

#include "engine/TextUtil.h"

#include <cstdlib>

namespace journal {

std::string DateText(int day, int month, int year) {
    return text::FormatBounded(32, "%02d.%02d.%04d", day, month, year);
}

std::string DayQuery(int day, int month, int year) {
    // julianday('YYYY-MM-DD', 'utc') is the day's local midnight as a UTC Julian day; the
    // window reaches half a day beyond both ends, more than any daylight-saving shift.
    const std::string midnight =
        text::FormatBounded(64, "julianday('%04d-%02d-%02d', 'utc')", year, month, day);
    return "SELECT key, strftime('%d.%m.%Y', DATE(date_begin, 'localtime')) AS dt_begin, "
           "time(date_begin, 'localtime') AS tm_begin, time(date_end, 'localtime') AS tm_end, "
           "DATE(date_end, 'localtime') AS date_end, num_q_all, num_q_ok, user_name, "
           "user_certificate, status, name_exam, department FROM session WHERE flag_deleted = 0 "
           "and date_begin >= " + midnight + " - 0.5 and date_begin < " + midnight + " + 1.5 "
           "and dt_begin = '" + DateText(day, month, year) + "' ORDER BY user_name;";
}

double LeadingNumber(const std::string& text) {
    return std::strtod(text.c_str(), nullptr);
}

std::string Column(const Row& row, const std::string& name) {
    const auto found = row.find(name);
    return found == row.end() ? std::string() : found->second;
}

bool HasEndTime(const Row& row) {
    return LeadingNumber(Column(row, "date_end")) > 1;
}

bool IsOnRecordSheet(const Row& row) {
    return !(LeadingNumber(Column(row, "date_end")) < 1);
}

bool IsPassed(const Row& row) {
    return std::atoi(Column(row, "status").c_str()) == 1;
}

}  // namespace journal
