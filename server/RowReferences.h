// Keys inside rows: the fields of content rows that name rows of other tables, and a
// library document's file name, which carries its book's key. Stations and the centre
// may know one row under different keys, so these are rewritten whenever a row passes
// from one key space to the other.
#pragma once

#include "engine/Row.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvilserver {

// A row key as the wire carries it: a positive decimal number, without sign or leading
// zeros, small enough for every side to hold exactly.
bool ParseKey(std::string_view text, long long& key);

// The counterpart of a key of `table` in the other key space, if there is one.
using KeyMapper = std::function<std::optional<long long>(const std::string& table, long long key)>;

// The fields of a row of `table` that TranslateReferences may rewrite.
const std::vector<std::string>& KeyFields(const std::string& table);

// Rewrites the references of a row of `table` with `map`, and a book's file name
// "zq_book_<key>.<ext>" to carry `ownKey`. A reference without counterpart stays as it
// is; the result tells whether every reference had one.
bool TranslateReferences(const std::string& table, Row& fields, long long ownKey,
                         const KeyMapper& map);

}  // namespace tarvilserver
