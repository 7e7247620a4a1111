// The central journal: the examinations of one day from every station (or one), as the
// record sheet in HTML with a station column, as CSV, or as plain text lines.
#pragma once

#include "SyncStore.h"

#include <string>

namespace tarvilserver {

enum class JournalFormat { Text, Html, Csv };

struct JournalRequest {
    std::string date;     // YYYY-MM-DD, the local date on which the sessions began
    std::string station;  // empty: every station
    JournalFormat format = JournalFormat::Text;
};

// One session as the journal shows it: texts as stored, times local.
struct JournalEntry {
    std::string station, userName, certificate, department, exam;
    std::string begin, end;  // HH:MM:SS; end empty for an unfinished session
    std::string questions, right;
    bool finished = false;
    bool passed = false;
};

bool IsJournalDate(const std::string& date);

// The sessions of the day, ordered by station and trainee.
std::vector<JournalEntry> JournalEntries(SyncStore& store, const JournalRequest& request);

std::string JournalHtml(const std::vector<JournalEntry>& entries, const std::string& date);
std::string JournalCsv(const std::vector<JournalEntry>& entries);
std::string JournalText(const std::vector<JournalEntry>& entries);

// Writes the journal to `path` (written beside, then renamed) or, for an empty path, to
// standard output.
bool WriteJournal(SyncStore& store, const JournalRequest& request, const std::string& path,
                  std::string& error);

}  // namespace tarvilserver
