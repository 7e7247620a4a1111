// Brings a database of the program to the current form of its tables and triggers,
// step by step, keyed by PRAGMA user_version. Runs on every opened database (the
// supplied one is built through it too); a database that is already current is left
// untouched.
#pragma once

#include <string>

struct sqlite3;

namespace schemaupgrade {

// The form this build writes.
constexpr int kCurrentVersion = 2;

// Runs the missing steps in one transaction and records the new version; false (with
// the database as it was) when a step fails.
bool Upgrade(sqlite3* db, std::string& error);

}  // namespace schemaupgrade
