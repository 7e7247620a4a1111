// The record sheet of one day's examinations: an HTML page (UTF-8) with one row per
// finished session, the date and the examiner's signature line.
#pragma once

#include "engine/Row.h"

#include <string>

namespace journal {

// `sessions` are the rows of the journal in list order (columns of DayQuery). A row's
// number is its position in that list, so unfinished sessions, which are left out,
// leave gaps. The trainee's name and unit are escaped for HTML (they are typed by the
// trainees); the qualification is written as stored, tags included.
std::string BuildRecordSheet(const Rows& sessions, const std::string& dateText,
                             const std::string& examinerName);

}  // namespace journal
