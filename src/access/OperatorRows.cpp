#include "access/OperatorRows.h"

#include "content/RowValues.h"
#include "engine/CEngine.h"

namespace operators {

std::vector<OperatorRecord> Load(CEngine& engine, const wxString& statement) {
    Rows rows;
    engine.Query(statement, rows);
    std::vector<OperatorRecord> records;
    records.reserve(rows.size());
    for (const Row& row : rows) {
        OperatorRecord record;
        record.key = rowvalue::Text(row, "key");
        record.upd = rowvalue::Text(row, "upd");
        record.name = rowvalue::Display(row, "name");
        record.password = rowvalue::Text(row, "password");
        record.permitText = rowvalue::Text(row, "permits");
        CEngine::Split(record.permitText, ";", record.permitList, false);
        record.isMain = rowvalue::Integer(row, "flag_main") != 0;
        record.isLoggedIn = true;
        records.push_back(std::move(record));
    }
    return records;
}

}  // namespace operators
