// A result row: column name -> column text (both UTF-8); a NULL column is absent.
#pragma once

#include <map>
#include <string>
#include <vector>

using Row = std::map<std::string, std::string>;
using Rows = std::vector<Row>;
