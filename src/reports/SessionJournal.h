// The data side of the session journal: the statement that loads one day's sessions
// and the readings of a loaded row.
#pragma once

#include "engine/Row.h"

#include <string>

namespace journal {

// "DD.MM.YYYY".
std::string DateText(int day, int month, int year);

// The statement that lists the live sessions whose local start date is the given day,
// ordered by the trainee's name. Besides the comparison of the computed local date, it
// limits date_begin (a Julian day in UTC, indexed) to a window around the day, so that
// only a few rows are examined; the window is wider than any time-zone offset allows,
// so the result is the same as without it.
std::string DayQuery(int day, int month, int year);

// A text read as a decimal number from its start (as the C library does); for a local
// date "YYYY-MM-DD" this is the year, negative for the Julian day 0 of an unfinished
// session, 0 for an empty text.
double LeadingNumber(const std::string& text);

// The row's session has an end time to show (its end date's year is above 1).
bool HasEndTime(const Row& row);
// The row's session belongs on the record sheet (its end date's year is not below 1).
bool IsOnRecordSheet(const Row& row);
// The session was passed: status read as an integer is 1.
bool IsPassed(const Row& row);

// The value of a column, empty when it is absent (NULL).
std::string Column(const Row& row, const std::string& name);

}  // namespace journal
