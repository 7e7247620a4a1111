// The checks in front of every administration command.
#pragma once

#include <string>

class wxWindow;

namespace guard {

// True when administration mode is on and the operator holds the permit (or is the
// main administrator); otherwise shows why not and returns false.
bool HasPermit(wxWindow* parent, const std::string& permit);

// True when administration mode is on and the operator is the main administrator.
bool IsMainAdministrator(wxWindow* parent);

}  // namespace guard
