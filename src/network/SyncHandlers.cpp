#include "network/SyncHandlers.h"

#include "engine/CEngine.h"
#include "engine/TextUtil.h"
#include "network/SyncStatements.h"

#include <wx/log.h>

namespace synchandlers {

namespace {
// Path of a library document named by a row's `file`; empty when the name is not a
// plain file name, so that nothing outside "db_files" is ever read or written.
wxString DocumentPath(const std::string& file) {
    if (!text::IsPlainFileName(file))
        return {};
    // A name that is not UTF-8 converts to nothing, which would name the folder itself.
    const wxString name = CEngine::FromUtf8(file);
    if (name.empty())
        return {};
    return platform::ProgramFile("db_files", name);
}

std::string Field(const Row& row, const char* name) {
    const auto found = row.find(name);
    return found == row.end() ? std::string() : found->second;
}
}  // namespace

bool AnswerGetEntity(const Row& request, Row& answerHeader, Rows& answerRows) {
    const std::string table = Field(request, "tname");
    const std::string keys = Field(request, "keys");
    if (keys.empty() || !syncdata::IsSyncTable(table))
        return false;
    const std::string query = syncdata::EntityQuery(table, keys);
    if (query.empty())
        return false;
    CEngine::Get().Query(CEngine::FromUtf8(query), answerRows);
    if (answerRows.empty())
        return false;
    answerHeader.clear();
    answerHeader["target"] = "set_entity";
    answerHeader["tname"] = table;
    if (table == "book") {
        for (Row& row : answerRows) {
            const wxString path = DocumentPath(row["file"]);
            if (!path.empty())
                row["file_content"] = CEngine::ReadFileAsHex(path);
        }
    }
    return true;
}

bool StoreSetEntity(const Row& header, const Rows& rows) {
    const std::string table = Field(header, "tname");
    if (!syncdata::IsSyncTable(table))
        return false;
    CEngine& engine = CEngine::Get();
    engine.Execute("REPLACE INTO sett(param, value) VALUES('trg', 'off');");
    engine.Execute("BEGIN;");
    Rows existing;
    for (const Row& row : rows) {
        // A row that no statement can hold whole is left out, its document too.
        if (!syncdata::FitsInStatements(row))
            continue;
        engine.Query(CEngine::FromUtf8(syncdata::ExistsQuery(table, row)), existing);
        const std::string statement = existing.empty() ? syncdata::InsertStatement(table, row)
                                                       : syncdata::UpdateStatement(table, row);
        if (!statement.empty())
            engine.Execute(CEngine::FromUtf8(statement));
        if (table == "book") {
            const wxString path = DocumentPath(Field(row, "file"));
            if (!path.empty()) {
                // A document that cannot be written (a name too long for the file
                // system, say) leaves the previous file or none, without an error box
                // of the toolkit's own.
                wxLogNull quiet;
                CEngine::WriteHexToFile(path, Field(row, "file_content"));
            }
        }
    }
    engine.Execute("END;");
    engine.Execute("REPLACE INTO sett(param, value) VALUES('trg', 'on');");
    return true;
}

}  // namespace synchandlers
