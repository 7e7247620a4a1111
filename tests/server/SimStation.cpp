#include "SimStation.h"

#include "engine/TextUtil.h"
#include "engine/SyncStatements.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace {
std::string Get(const Row& row, const char* name) {
    const auto found = row.find(name);
    return found == row.end() ? std::string() : found->second;
}
}  // namespace

std::string SimMessage::Target() const {
    return Get(header, "target");
}

SimStation::SimStation(std::string name, std::string password)
    : m_name(std::move(name)), m_password(std::move(password)) {
    for (const std::string& table : syncdata::Tables())
        m_tables[table];
}

std::string SimStation::NextStamp() {
    return m_clock + "-" + text::FormatBounded(32, "%010lld", ++m_counter);
}

long long SimStation::Insert(const std::string& table, Row fields) {
    const long long key = ++m_sequence[table];
    fields["upd"] = NextStamp();
    if (fields.count("flag_deleted") == 0)
        fields["flag_deleted"] = "0";
    m_tables[table][key] = fields;
    return key;
}

void SimStation::Update(const std::string& table, long long key, const Row& changes) {
    Row& row = m_tables[table][key];
    for (const auto& change : changes)
        row[change.first] = change.second;
    row["upd"] = NextStamp();
}

void SimStation::Delete(const std::string& table, long long key) {
    Update(table, key, {{"flag_deleted", "1"}});
}

Row SimStation::Header(const std::string& target) const {
    return {{"target", target}, {"auth_name", m_name}, {"auth_password", m_password}};
}

SimMessage SimStation::SetName() const {
    SimMessage message{Header("set_name"), {}};
    message.header["name"] = m_name;
    message.header["password"] = m_password;
    return message;
}

SimMessage SimStation::Keys() const {
    SimMessage message{Header("keys"), {}};
    for (const std::string& table : syncdata::Tables()) {
        std::string keys, upds;
        for (const auto& [key, row] : m_tables.at(table)) {
            keys += (keys.empty() ? "" : ";") + std::to_string(key);
            upds += (upds.empty() ? "" : ";") + Get(row, "upd");
        }
        message.header["keys_" + table] = keys;
        message.header["upds_" + table] = upds;
    }
    return message;
}

std::vector<SimMessage> SimStation::Receive(const SimMessage& message) {
    std::vector<SimMessage> answers;
    const std::string target = message.Target();
    const std::string table = Get(message.header, "tname");
    if (target == "get_keys") {
        keysDue = true;
    } else if (target == "get_entity" && syncdata::IsSyncTable(table)) {
        std::string list = Get(message.header, "keys");
        if (!list.empty() && list.back() == ';')
            list.pop_back();
        std::vector<std::string> keys;
        text::Split(list, ";", keys, false);
        SimMessage answer{Header("set_entity"), {}};
        answer.header["tname"] = table;
        for (const std::string& key : keys) {
            const auto found = m_tables[table].find(std::atoll(key.c_str()));
            if (found == m_tables[table].end())
                continue;
            Row row = found->second;
            row["key"] = std::to_string(found->first);
            const auto document = m_documents.find(Get(row, "file"));
            if (table == "book" && document != m_documents.end())
                row["file_content"] = text::HexEncode(
                    reinterpret_cast<const unsigned char*>(document->second.data()), document->second.size());
            answer.rows.push_back(row);
        }
        if (!answer.rows.empty())
            answers.push_back(answer);
    } else if (target == "set_entity" && syncdata::IsSyncTable(table)) {
        for (const Row& received : message.rows) {
            const long long key = std::atoll(Get(received, "key").c_str());
            Row& row = m_tables[table][key];
            for (const auto& field : received)
                if (field.first != "key" && field.first != "file_content")
                    row[field.first] = field.second;
            m_sequence[table] = std::max(m_sequence[table], key);
            const std::string file = Get(received, "file");
            if (table == "book" && text::IsPlainFileName(file)) {
                const std::string hex = Get(received, "file_content");
                std::string bytes(hex.size() / 2, '\0');
                text::HexDecode(hex, reinterpret_cast<unsigned char*>(bytes.data()));
                m_documents[file] = bytes;
            }
        }
        keysDue = true;
    }
    return answers;
}

std::map<long long, Row> SimStation::Live(const std::string& table) const {
    std::map<long long, Row> live;
    for (const auto& [key, row] : m_tables.at(table))
        if (Get(row, "flag_deleted") == "0")
            live[key] = row;
    return live;
}

long long SimStation::Find(const std::string& table, const std::string& field, const std::string& value) const {
    for (const auto& [key, row] : m_tables.at(table))
        if (Get(row, field.c_str()) == value)
            return key;
    return 0;
}

// ---- StationSocket -------------------------------------------------------------------

StationSocket::StationSocket(const std::string& codecKey) : m_codec(codecKey) {}

StationSocket::~StationSocket() {
    Close();
}

bool StationSocket::Connect(int port) {
    Close();
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        Close();
        return false;
    }
    const int yes = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    return true;
}

void StationSocket::Close() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

std::vector<unsigned char> StationSocket::Frame(const SimMessage& message) const {
    return m_codec.Encode(message.header, message.rows);
}

bool StationSocket::Send(const SimMessage& message) {
    return SendBytes(Frame(message));
}

bool StationSocket::SendBytes(const std::vector<unsigned char>& bytes) {
    std::size_t sent = 0;
    while (m_fd >= 0 && sent < bytes.size()) {
        const ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += std::size_t(n);
    }
    return m_fd >= 0;
}

bool StationSocket::Receive(std::vector<SimMessage>& messages, int milliseconds, int settle) {
    using Clock = std::chrono::steady_clock;
    auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    std::vector<unsigned char> buffer(1 << 20);
    const std::size_t before = messages.size();
    while (m_fd >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return true;
        pollfd entry{m_fd, POLLIN, 0};
        if (::poll(&entry, 1, int(left)) <= 0)
            continue;
        const ssize_t n = ::recv(m_fd, buffer.data(), buffer.size(), 0);
        if (n <= 0) {
            Close();
            return false;
        }
        m_codec.Append(buffer.data(), n);
        while (m_codec.Decode() == 1)
            messages.push_back(SimMessage{m_codec.m_inHeader, m_codec.m_inRows});
        if (messages.size() > before)
            deadline = std::min(deadline, Clock::now() + std::chrono::milliseconds(settle));
    }
    return false;
}

bool Converse(SimStation& station, StationSocket& socket, int quietMilliseconds, int limitMilliseconds,
              bool announce) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(limitMilliseconds);
    if (announce && (!socket.Send(station.SetName()) || !socket.Send(station.Keys())))
        return false;
    // The first answer may take a while: the server checks the password in full first.
    bool first = announce;
    while (Clock::now() < end) {
        std::vector<SimMessage> messages;
        const bool open = socket.Receive(messages, first ? std::max(quietMilliseconds, 8000) : quietMilliseconds, 50);
        first = false;
        for (const SimMessage& message : messages)
            for (const SimMessage& answer : station.Receive(message))
                if (!socket.Send(answer))
                    return false;
        if (station.keysDue) {
            station.keysDue = false;
            if (!socket.Send(station.Keys()))
                return false;
            continue;
        }
        if (!open)
            return false;
        if (messages.empty())
            return true;
    }
    return false;
}
