// Reading the values of a query's row as the lists and editors hold them.
#pragma once

#include "engine/Row.h"

#include <wx/string.h>

#include <string>

namespace rowvalue {

// The column's text; empty when the column is NULL (absent).
std::string Text(const Row& row, const std::string& column);
// The column decoded from UTF-8 for display.
wxString Display(const Row& row, const std::string& column);
// The column read as a decimal integer; 0 for text that is not a number, INT_MAX or
// INT_MIN for a number beyond the range of int.
int Integer(const Row& row, const std::string& column);
int Integer(const std::string& text);

}  // namespace rowvalue
