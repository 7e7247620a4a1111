// Reading operators from the `operator` table into records.
#pragma once

#include "engine/OperatorRecord.h"

#include <vector>

class CEngine;
class wxString;

namespace operators {

// Runs the query (which selects key, upd, flag_main, name, permits and password) and
// builds one record per row, marked as logged in, as the login and the list hold them.
std::vector<OperatorRecord> Load(CEngine& engine, const wxString& statement);

}  // namespace operators
