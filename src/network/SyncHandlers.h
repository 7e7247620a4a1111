// What the client does with the server's "get_entity" and "set_entity" messages.
#pragma once

#include "engine/Row.h"
#include "engine/SyncStatements.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <unordered_set>
#include <string>
#include <vector>

class CEngine;
class DocumentWriter;

namespace synchandlers {

// A library document that goes into a row of an answer as "file_content".
struct DocumentToRead {
    std::size_t row;
    std::string path;  // UTF-8
};

// Builds the "set_entity" answer to a "get_entity" request; false when there is nothing
// to send (no keys, a table that is not synchronised, or no such rows). The documents
// of book rows are read into the answer, or, when `documents` is given, listed there
// to be read later with ReadDocuments (reading megabytes takes time; any thread may).
bool AnswerGetEntity(const Row& request, Row& answerHeader, Rows& answerRows,
                     std::vector<DocumentToRead>* documents = nullptr);
void ReadDocuments(const std::vector<DocumentToRead>& documents, Rows& rows);

// The same a few keys at a time, so that a request for thousands of rows never holds
// the program's thread for long: Gather until it returns true, then Finish.
class EntityAnswer {
public:
    explicit EntityAnswer(const Row& request);
    // False when there is nothing to look up (no keys, or a table not synchronised).
    bool Accepted() const { return m_next < m_keys.size(); }
    // Looks up keys until `end` (at least one statement per call); true when done.
    bool Gather(std::chrono::steady_clock::time_point end);
    // The answer; false when no row was found (nothing is sent then). The documents of
    // book rows are listed, to be read with ReadDocuments.
    bool Finish(Row& answerHeader, Rows& answerRows, std::vector<DocumentToRead>& documents);

    // Keys looked up by one statement.
    static constexpr std::size_t kKeysPerQuery = 64;

private:
    // The next few keys of the request; false when none is left.
    bool NextKeys(std::vector<std::string>& keys);

    std::string m_table;
    std::string m_keys;  // the request's text, taken apart as it is used
    std::size_t m_next = 0;
    Rows m_rows;
    // A key listed twice (or spelt two ways) answers once.
    std::unordered_set<std::string> m_found;
};

// Stores the rows of a "set_entity" message (updating existing keys, inserting new
// ones, writing library documents) a slice at a time, so that a large message never
// holds the program's thread for long. Each slice is a transaction of its own with
// stamping off ("trg" = 'off'), so that between slices the database is as the rest of
// the program expects it: no transaction open and local changes stamped. Rows whose
// statement fails are counted and reported once, when the message is done.
class SetEntityStore {
public:
    // Library documents go to `writer` when one is given (the message is then done
    // once the writer has none left), else they are written where the rows are stored.
    SetEntityStore(const Row& header, Rows rows, DocumentWriter* writer = nullptr);
    ~SetEntityStore();
    SetEntityStore(const SetEntityStore&) = delete;
    SetEntityStore& operator=(const SetEntityStore&) = delete;

    // False when the table is not synchronised: the message is ignored.
    bool Accepted() const { return m_accepted; }
    // Stores rows until `budget` has passed (at least one row per call) in a
    // transaction of its own; true when every row is stored. The call that ends shows
    // the report of failed rows, after its commit.
    bool StoreSlice(std::chrono::steady_clock::duration budget);
    bool Done() const { return !m_accepted || m_next == m_total; }

    // The same in pieces, for a caller that stores several messages in one transaction:
    // BeginStoring, StoreRows of each message in turn, EndStoring, and then the reports
    // of the messages that are done (a message box must never wait inside the
    // transaction: the loop it runs could let other changes into it).
    static void BeginStoring(CEngine& engine);
    static void EndStoring(CEngine& engine);
    bool StoreRows(std::chrono::steady_clock::time_point end);
    void ReportFailures();

    std::size_t FailedRows() const { return m_failed; }

private:
    class PreparedStatements;
    void StoreRow(PreparedStatements& statements, Row& row);

    CEngine& m_engine;
    DocumentWriter* m_writer;
    std::string m_table;
    Rows m_rows;  // let go as they are stored
    std::size_t m_total = 0;
    std::size_t m_next = 0;
    bool m_accepted = false;
    syncdata::Columns m_columns;
    std::size_t m_failed = 0;
    std::string m_firstFailure;
    int m_firstFailureCode = 0;
    bool m_reported = false;
};

// Stores a whole "set_entity" message at once; false when the table is not synchronised.
bool StoreSetEntity(const Row& header, const Rows& rows);

}  // namespace synchandlers
