#include "content/RowValues.h"

#include "content/NamedRecord.h"
#include "engine/CEngine.h"
#include "engine/TextUtil.h"

#include <cstdlib>

namespace rowvalue {

std::string Text(const Row& row, const std::string& column) {
    const auto found = row.find(column);
    return found == row.end() ? std::string() : found->second;
}

wxString Display(const Row& row, const std::string& column) {
    return CEngine::FromUtf8(Text(row, column));
}

int Integer(const std::string& text) {
    return text::DecimalInt(text);
}

int Integer(const Row& row, const std::string& column) {
    return Integer(Text(row, column));
}

}  // namespace rowvalue

std::vector<NamedRecord> ToNamedRecords(const Rows& rows) {
    std::vector<NamedRecord> records;
    records.reserve(rows.size());
    for (const Row& row : rows)
        records.push_back({rowvalue::Text(row, "key"), rowvalue::Text(row, "upd"),
                           rowvalue::Display(row, "name")});
    return records;
}
