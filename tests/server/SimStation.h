// A scripted station for the server's tests and its load tool: the tables of a station
// in memory, stamped on local changes as the supplied database stamps them, answering
// and storing the server's messages as the program does (an update sets only the
// fields that arrive; a book's document is written from "file_content").
#pragma once

#include "engine/Row.h"
#include "engine/MessageCodec.h"

#include <map>
#include <string>
#include <vector>

struct SimMessage {
    Row header;
    Rows rows;
    std::string Target() const;
};

class SimStation {
public:
    SimStation(std::string name, std::string password);

    // Local changes, stamped with the station's clock (a prefix such as
    // "20261214T100000.000") and its own counter.
    long long Insert(const std::string& table, Row fields);
    void Update(const std::string& table, long long key, const Row& changes);
    void Delete(const std::string& table, long long key);  // flagged, as the database does
    void SetClock(const std::string& clock) { m_clock = clock; }

    // Messages the station sends.
    SimMessage SetName() const;
    SimMessage Keys() const;

    // Handles a server message as the program does; the answers to send back. A stored
    // "set_entity" or a "get_keys" sets `keysDue` (the program reports its keys shortly after).
    std::vector<SimMessage> Receive(const SimMessage& message);

    // Live rows of a table (flag_deleted 0), by key.
    std::map<long long, Row> Live(const std::string& table) const;
    // A row whose field equals a value; 0 when there is none.
    long long Find(const std::string& table, const std::string& field, const std::string& value) const;

    std::string m_name;
    std::string m_password;
    std::map<std::string, std::map<long long, Row>> m_tables;  // rows without "key"
    std::map<std::string, long long> m_sequence;                 // highest key ever held
    std::map<std::string, std::string> m_documents;              // db_files: name -> bytes
    bool keysDue = false;

private:
    std::string NextStamp();
    Row Header(const std::string& target) const;
    std::string m_clock = "20261214T100000.000";
    long long m_counter = 0;
};

// A TCP connection of a scripted station to a server on 127.0.0.1.
class StationSocket {
public:
    explicit StationSocket(const std::string& codecKey);
    ~StationSocket();
    bool Connect(int port);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    bool Send(const SimMessage& message);
    bool SendBytes(const std::vector<unsigned char>& bytes);
    // Messages that arrive within `milliseconds` (returns as soon as one has arrived,
    // after a further `settle` period without more); false when the server closed.
    bool Receive(std::vector<SimMessage>& messages, int milliseconds, int settle = 150);
    std::vector<unsigned char> Frame(const SimMessage& message) const;

private:
    MessageCodec m_codec;
    int m_fd = -1;
};

// Runs a station's exchange with the server until it is quiet for `quietMilliseconds`:
// sends set_name and keys first when `announce` is set, answers every request, reports
// its keys again after stored pushes and "get_keys".
bool Converse(SimStation& station, StationSocket& socket, int quietMilliseconds = 400,
              int limitMilliseconds = 20000, bool announce = true);
