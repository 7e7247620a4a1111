// Load tool of the synchronisation server: many stations in one process, built from
// the project's codec, against a real tarvil-server process on 127.0.0.1.
//
//   server_load --server PATH steady [--stations 100,300,1000] [--questions 5000] [--documents-mb 20] [--pin]
//   server_load --server PATH new [--stations 50] [--questions 5000] [--documents-mb 20] [--pin]
//
// --pin runs the server on CPU 0 and the stations on CPU 1, so that the stations' own work
// (a real station does it on its own machine) does not take the server's time. The
// server's CPU time is its threads' run time (/proc, per phase) and, in total, the
// getrusage figures of the process when it ends.
//
// The stations behave as the program does: "keys" 200 ms after connecting and after a
// "get_keys", 100 ms after each stored "set_entity" (one timer, restarted), answers to
// "get_entity" at once, received rows stored field by field. A frame that many stations
// receive alike is decoded once for all of them (each still stores its rows), so that the
// stations' one core keeps up with the server's.
//
// A station has converged when it has heard from the server, holds every row of the
// centre's expected state with its expected stamp (every other station's edits
// included, documents of their full size), and has handed the server its own changes
// and sessions. The time of a run is the moment the last station converged; afterwards
// the server's store is checked: every edit kept, every session kept for its station.
//
// steady: every station already holds the centre's base; they connect at once, each
// with two edits and two examination sessions of its own, beside one station doing the
// same alone in the same server. new: stations holding only the supplied base connect
// at once and receive the whole centre; the server's CPU time per added station beside
// the first station's.
#include "BuildKeys.h"
#include "engine/TextUtil.h"
#include "engine/MessageCodec.h"
#include "engine/SyncStatements.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sodium.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

constexpr Millis kKeysAfterConnect{200};
constexpr Millis kKeysAfterGetKeys{200};
constexpr Millis kKeysAfterStore{100};

std::string Get(const Row& row, const char* name) {
    const auto found = row.find(name);
    return found == row.end() ? std::string() : found->second;
}

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

// ---- the centre's content -------------------------------------------------------------

struct Content {
    std::map<std::string, std::map<long long, Row>> tables;  // rows without "key"
    std::map<std::string, std::string> documents;            // file -> bytes
};

std::string Stamp(int counter) { return text::FormatBounded(64, "20260101T000000.000-%010d", counter); }

Content MakeContent(int questions, int documentsMb) {
    Content content;
    int counter = 0;
    const auto add = [&](const std::string& table, long long key, Row row) {
        row["upd"] = Stamp(++counter);
        row["flag_deleted"] = "0";
        content.tables[table][key] = row;
    };
    for (int i = 1; i <= 10; ++i)
        add("category", i, {{"name", "Категория " + std::to_string(i)}});
    for (int i = 1; i <= 50; ++i)
        add("subject", i, {{"name", "Тема " + std::to_string(i)}});
    for (int i = 1; i <= 20; ++i)
        add("exam", i, {{"name", "Экзамен " + std::to_string(i)}, {"key_category", std::to_string(i % 10 + 1)},
                        {"arr_key_subj", std::to_string(i) + ";" + std::to_string(i + 20) + ";"},
                        {"timeout", "20"}, {"num_questions", "10"}, {"num_q_ok", "8"}});
    for (int i = 1; i <= questions; ++i)
        add("question", i, {{"body", "Вопрос номер " + std::to_string(i) + ": что делает спасатель, когда пострадавший"
                                     " без сознания и дыхание отсутствует?"},
                            {"body_theory", "Теория к вопросу " + std::to_string(i) + " — порядок действий."},
                            {"body_ans", "$zqBeginAnswer$1$zqBeginAnswer$Начать компрессии$zqBeginAnswer$0"
                                         "$zqBeginAnswer$Ждать"},
                            {"key_subj", std::to_string(i % 50 + 1)},
                            {"arr_key_category", std::to_string(i % 10 + 1) + ";"}});
    for (int i = 1; i <= 5; ++i)
        add("operator", i, {{"name", "Оператор " + std::to_string(i)}, {"permits", "edit_question;"}});
    const int books = 20;
    const std::size_t size = std::size_t(documentsMb) * 1024 * 1024 / books;
    std::uint32_t state = 12345;
    for (int i = 1; i <= books; ++i) {
        const std::string file = "zq_book_" + std::to_string(i) + ".pdf";
        add("book", i, {{"title", "Раздел " + std::to_string(i % 4)}, {"name", "Документ " + std::to_string(i)},
                        {"file", file}});
        std::string bytes(size, '\0');
        for (char& c : bytes) {
            state = state * 1103515245u + 12345u;
            // Half-random bytes: documents compress, but not to nothing.
            c = static_cast<char>((state >> 16) & 0x0F);
        }
        content.documents[file] = bytes;
    }
    return content;
}

// The supplied base: the first rows of every table, and the first book.
Content Supplied(const Content& centre) {
    Content supplied;
    for (const auto& [table, rows] : centre.tables) {
        const std::size_t keep = table == "book" ? 1 : std::max<std::size_t>(1, rows.size() / 50);
        for (const auto& [key, row] : rows)
            if (supplied.tables[table].size() < keep)
                supplied.tables[table][key] = row;
    }
    supplied.documents["zq_book_1.pdf"] = centre.documents.at("zq_book_1.pdf");
    return supplied;
}

// What every station must end up holding: each content row's stamp (stamps are unique
// to one version of one row in this tool) and, for books, the size of its document.
struct Expected {
    std::map<std::string, std::unordered_map<std::string, std::size_t>> stamps;  // table -> upd -> document bytes
    std::size_t size = 0;
    std::size_t Size() const { return size; }
    // The document bytes of a row of this table and stamp; null when it is not expected.
    const std::size_t* Find(const std::string& table, const std::string& upd) const {
        const auto rows = stamps.find(table);
        if (rows == stamps.end())
            return nullptr;
        const auto found = rows->second.find(upd);
        return found == rows->second.end() ? nullptr : &found->second;
    }
};

Expected ExpectedOf(const Content& centre, const std::map<std::pair<std::string, long long>, Row>& edits) {
    Expected expected;
    for (const auto& [table, rows] : centre.tables)
        for (const auto& [key, row] : rows) {
            const auto edit = edits.find({table, key});
            const Row& held = edit == edits.end() ? row : edit->second;
            const auto document = centre.documents.find(Get(held, "file"));
            expected.size += expected.stamps[table]
                                 .insert_or_assign(Get(held, "upd"),
                                                   document == centre.documents.end() ? 0 : document->second.size())
                                 .second
                                 ? 1
                                 : 0;
        }
    return expected;
}

// The "keys_"/"upds_" texts of a base's tables, shared by the stations that hold it, with
// where each row's key and stamp begin in them: a station's report is the base's with its
// own rows put in, pieces of the base's texts copied between them.
struct BaseTable {
    std::pair<std::string, std::string> texts;  // keys, stamps
    std::vector<long long> keys;                 // ascending
    // Where row i begins in the texts; one more entry, one past the end of each text.
    std::vector<std::size_t> keyAt, updAt;
};
struct BaseReport {
    std::map<std::string, BaseTable> tables;
};

BaseReport ReportOf(const Content& base) {
    BaseReport report;
    for (const std::string& table : syncdata::Tables()) {
        BaseTable& out = report.tables[table];
        std::string& keys = out.texts.first;
        std::string& upds = out.texts.second;
        if (base.tables.count(table))
            for (const auto& [key, row] : base.tables.at(table)) {
                if (!keys.empty()) {
                    keys += ';';
                    upds += ';';
                }
                out.keys.push_back(key);
                out.keyAt.push_back(keys.size());
                out.updAt.push_back(upds.size());
                keys += std::to_string(key);
                upds += Get(row, "upd");
            }
        out.keyAt.push_back(keys.size() + 1);
        out.updAt.push_back(upds.size() + 1);
    }
    return report;
}

// ---- frames many stations receive alike ---------------------------------------------------

// Decoded messages by the bytes of their frame: the server sends many stations the same
// frames, and one decoding serves them all (each station still reacts to every message).
class DecodedFrames {
public:
    struct Message {
        int format = 0;
        Row header;
        Rows rows;
    };
    const Message* Find(const std::string& frame) {
        const auto found = m_messages.find(frame);
        return found == m_messages.end() ? nullptr : &found->second;
    }
    const Message* Keep(const std::string& frame, Message message) {
        // The most recent few: the stations receive a wave of pushes at about the same time.
        if (m_order.size() >= kKept) {
            m_messages.erase(m_order.front());
            m_order.erase(m_order.begin());
        }
        m_order.push_back(frame);
        return &m_messages.insert_or_assign(frame, std::move(message)).first->second;
    }

private:
    static constexpr std::size_t kKept = 64;
    std::unordered_map<std::string, Message> m_messages;
    std::vector<std::string> m_order;  // oldest first
};
DecodedFrames g_decoded;

using SharedRow = std::shared_ptr<const Row>;

// Time the stations spent encoding what they send (mostly compressing their reports):
// work that real stations do each on its own machine, and these on one core.
Clock::duration g_encoding{};

// Rows as stations store them, shared: every station stores every other station's edits,
// and a row held alike updated by the same arriving fields is the same row. By the held
// row (its address: a row of a base, or one of these, kept alive here) and the arriving
// fields; long texts are left out of the identity, since the row's key and stamp fix
// them (a stamp stands for one version of one row in this tool), while references,
// which the server may translate for each station, are short.
class MergedRows {
public:
    SharedRow Merge(const std::string& table, const Row& held, const SharedRow& heldOwner, const Row& arriving) {
        constexpr std::size_t kLongText = 64;
        std::string identity = table;
        identity += '\n';
        identity += std::to_string(reinterpret_cast<std::uintptr_t>(&held));
        identity += '\n';
        identity += Get(arriving, "key");
        for (const auto& [name, value] : arriving)
            if (name != "key" && name != "file_content" && value.size() <= kLongText) {
                identity += '\n';
                identity += std::to_string(name.size()) + ':' + name + std::to_string(value.size()) + ':';
                identity += value;
            }
        auto& entry = m_rows[identity];
        if (entry.second == nullptr) {
            Row merged = held;
            for (const auto& field : arriving)
                if (field.first != "key" && field.first != "file_content")
                    merged[field.first] = field.second;
            entry = {heldOwner, std::make_shared<const Row>(std::move(merged))};
        }
        return entry.second;
    }

private:
    std::unordered_map<std::string, std::pair<SharedRow, SharedRow>> m_rows;
};
MergedRows g_merged;

// ---- a station ------------------------------------------------------------------------

class Station {
public:
    Station(std::string name, const Content& base, const BaseReport& baseReport)
        : m_name(std::move(name)), m_base(base), m_baseReport(baseReport), m_codec(buildkeys::kCodecKey) {}

    // Own changes, made before connecting; each is owed to the server.
    void Edit(const std::string& table, long long key, const std::string& field, const std::string& value,
              const std::string& stamp) {
        Row row = Lookup(table, key);
        row[field] = value;
        row["upd"] = stamp;
        Put(table, key, row);
        m_owed[{table, key}] = stamp;
    }
    // Every row is owed: a station that brings the centre its base.
    void OweEverything() {
        for (const auto& [table, rows] : m_base.tables)
            for (const auto& [key, row] : rows)
                m_owed[{table, key}] = Get(row, "upd");
    }
    void Add(const std::string& table, long long key, Row row) {
        m_owed[{table, key}] = Get(row, "upd");
        Put(table, key, std::move(row));
    }
    // Counts what the station holds of the expected state; call after the own changes.
    void Expect(const Expected* expected, std::size_t baseMatches) {
        m_expected = expected;
        m_matched = baseMatches;
        for (const auto& [table, rows] : m_own)
            for (const auto& [key, row] : rows) {
                const auto base = m_base.tables.find(table);
                if (base != m_base.tables.end() && base->second.count(key) && Matches(table, base->second.at(key), true))
                    --m_matched;
                if (Matches(table, *row, true))
                    ++m_matched;
            }
    }

    bool Connect(int port, Clock::time_point now) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        if (m_fd < 0 || ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            std::perror("connect");
            return false;
        }
        const int yes = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        ::fcntl(m_fd, F_SETFL, O_NONBLOCK);
        Send({{"target", "set_name"}, {"name", m_name}, {"password", "load"}}, {});
        m_keysDue = now + kKeysAfterConnect;
        return true;
    }
    void Close() {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    int Fd() const { return m_fd; }
    bool WantsWrite() const { return m_written < m_out.size(); }
    std::optional<Clock::time_point> KeysDue() const { return m_keysDue; }
    bool Converged() const {
        return m_heard && m_owed.empty() && m_expected != nullptr && m_matched == m_expected->Size();
    }
    bool Heard() const { return m_heard; }
    bool Lost() const { return m_lost; }
    long long Missing() const { return m_expected == nullptr ? 0 : (long long)m_expected->Size() - (long long)m_matched; }
    std::size_t Owed() const { return m_owed.size(); }
    std::size_t Reports() const { return m_reports; }

    void OnTimer(Clock::time_point now) {
        if (m_keysDue && now >= *m_keysDue) {
            m_keysDue.reset();
            SendKeys();
        }
    }

    // Reads what arrived and answers it.
    void OnReadable(Clock::time_point now) {
        static thread_local std::vector<unsigned char> buffer(1 << 20);
        for (;;) {
            const ssize_t n = ::recv(m_fd, buffer.data(), buffer.size(), 0);
            if (n > 0) {
                if (m_whole)
                    m_codec.Append(buffer.data(), n);
                else
                    m_in.append(reinterpret_cast<const char*>(buffer.data()), std::size_t(n));
                continue;
            }
            if (n == 0 && !m_lost) {
                m_lost = true;
                std::cerr << "station \"" << m_name << "\": the server closed the connection\n";
            }
            break;
        }
        // Whole frames are looked up among those decoded for other stations; anything that
        // is not a frame as the server makes it goes to the codec, which finds its way.
        std::size_t at = 0;
        while (!m_whole && m_in.size() - at >= MessageCodec::kFrameHeaderSize) {
            const unsigned char* frame = reinterpret_cast<const unsigned char*>(m_in.data() + at);
            if (U32(frame) != m_codec.m_marker) {
                m_whole = true;
                m_codec.Append(frame, long(m_in.size() - at));
                at = m_in.size();
                break;
            }
            const std::size_t size = MessageCodec::kFrameHeaderSize + U32(frame + 8) + U32(frame + 16);
            if (m_in.size() - at < size)
                break;
            const std::string bytes = m_in.substr(at, size);
            at += size;
            const DecodedFrames::Message* message = g_decoded.Find(bytes);
            if (message == nullptr) {
                m_codec.Append(frame, long(size));
                DecodedFrames::Message decoded;
                decoded.format = m_codec.Decode();
                decoded.header = std::move(m_codec.m_inHeader);
                decoded.rows = std::move(m_codec.m_inRows);
                m_codec.m_inHeader.clear();
                m_codec.m_inRows.clear();
                message = g_decoded.Keep(bytes, std::move(decoded));
            }
            if (message->format == 1)
                OnMessage(message->header, message->rows, now);
        }
        m_in.erase(0, at);
        while (m_whole && m_codec.Decode() == 1)
            OnMessage(m_codec.m_inHeader, m_codec.m_inRows, now);
    }
    void OnMessage(const Row& header, const Rows& rows, Clock::time_point now) {
        m_heard = true;
        const std::string target = Get(header, "target");
        const std::string table = Get(header, "tname");
        if (target == "get_keys") {
            m_keysDue = now + kKeysAfterGetKeys;
        } else if (target == "get_entity") {
            Answer(table, Get(header, "keys"));
        } else if (target == "set_entity" && syncdata::IsSyncTable(table)) {
            for (const Row& row : rows)
                Store(table, row);
            m_keysDue = now + kKeysAfterStore;
        }
    }
    static std::uint32_t U32(const unsigned char* in) {
        return std::uint32_t(in[0]) | std::uint32_t(in[1]) << 8 | std::uint32_t(in[2]) << 16 |
               std::uint32_t(in[3]) << 24;
    }
    void OnWritable() {
        while (m_written < m_out.size()) {
            const ssize_t n = ::send(m_fd, m_out.data() + m_written, m_out.size() - m_written, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            m_written += std::size_t(n);
        }
        m_out.clear();
        m_written = 0;
    }

    Row Lookup(const std::string& table, long long key) const {
        const auto own = m_own.find(table);
        if (own != m_own.end() && own->second.count(key))
            return *own->second.at(key);
        const auto base = m_base.tables.find(table);
        if (base != m_base.tables.end() && base->second.count(key))
            return base->second.at(key);
        return {};
    }
    std::size_t Count(const std::string& table) const {
        std::size_t count = m_base.tables.count(table) ? m_base.tables.at(table).size() : 0;
        if (m_own.count(table))
            for (const auto& entry : m_own.at(table))
                if (!m_base.tables.count(table) || !m_base.tables.at(table).count(entry.first))
                    ++count;
        return count;
    }

private:
    // Whether a row is one of the expected state; a book's document must have come whole
    // (`held`: a row of the station's own, whose document is on its disk; otherwise
    // `contentSize` is the length of the "file_content" that came with it).
    bool Matches(const std::string& table, const Row& row, bool held, std::size_t contentSize = 0) const {
        if (m_expected == nullptr)
            return false;
        const std::size_t* document = m_expected->Find(table, Get(row, "upd"));
        if (document == nullptr)
            return false;
        return held || *document == 0 || contentSize == 2 * *document;
    }
    void Put(const std::string& table, long long key, Row row) {
        row.erase("file_content");
        m_own[table][key] = std::make_shared<const Row>(std::move(row));
        m_dirty.insert(table);
    }
    // As the program stores them: an update sets the fields that arrive.
    void Store(const std::string& table, const Row& row) {
        const long long key = std::atoll(Get(row, "key").c_str());
        static const Row none;
        auto& own = m_own[table];
        const auto held = own.find(key);
        SharedRow heldOwner;
        const Row* heldRow = &none;
        if (held != own.end()) {
            heldOwner = held->second;
            heldRow = heldOwner.get();
        } else if (const auto base = m_base.tables.find(table); base != m_base.tables.end()) {
            const auto found = base->second.find(key);
            if (found != base->second.end())
                heldRow = &found->second;
        }
        if (Matches(table, *heldRow, true))
            --m_matched;
        SharedRow merged = g_merged.Merge(table, *heldRow, heldOwner, row);
        const auto content = row.find("file_content");
        if (Matches(table, *merged, false, content == row.end() ? 0 : content->second.size()))
            ++m_matched;
        own[key] = std::move(merged);
        m_dirty.insert(table);
    }
    void Send(Row header, const Rows& rows) {
        header["auth_name"] = m_name;
        header["auth_password"] = "load";
        const Clock::time_point start = Clock::now();
        const std::vector<unsigned char> frame = m_codec.Encode(header, rows);
        g_encoding += Clock::now() - start;
        SendBytes(frame);
    }
    void SendBytes(const std::vector<unsigned char>& frame) {
        m_out.insert(m_out.end(), frame.begin(), frame.end());
        OnWritable();
    }
    void SendKeys() {
        ++m_reports;
        Row header{{"target", "keys"}};
        for (const std::string& table : syncdata::Tables()) {
            auto& cached = m_report[table];
            const BaseTable& base = m_baseReport.tables.at(table);
            if (m_dirty.count(table)) {
                // The base's rows and the station's own, both in key order, merged: the
                // base's rows between two own rows are one piece of its texts.
                const std::map<long long, SharedRow>& ownRows = m_own[table];
                cached.first.clear();
                cached.second.clear();
                cached.first.reserve(base.texts.first.size() + 16 * ownRows.size());
                cached.second.reserve(base.texts.second.size() + 40 * ownRows.size());
                const auto piece = [](std::string& out, const std::string& text, const std::vector<std::size_t>& at,
                                      std::size_t from, std::size_t to) {
                    if (from == to)
                        return;
                    if (!out.empty())
                        out += ';';
                    out.append(text, at[from], at[to] - 1 - at[from]);
                };
                const auto append = [](std::string& out, const std::string& value) {
                    if (!out.empty())
                        out += ';';
                    out += value;
                };
                std::size_t b = 0;
                for (const auto& [key, row] : ownRows) {
                    const std::size_t until = std::size_t(
                        std::lower_bound(base.keys.begin() + std::ptrdiff_t(b), base.keys.end(), key) - base.keys.begin());
                    piece(cached.first, base.texts.first, base.keyAt, b, until);
                    piece(cached.second, base.texts.second, base.updAt, b, until);
                    b = until < base.keys.size() && base.keys[until] == key ? until + 1 : until;
                    append(cached.first, std::to_string(key));
                    append(cached.second, Get(*row, "upd"));
                }
                piece(cached.first, base.texts.first, base.keyAt, b, base.keys.size());
                piece(cached.second, base.texts.second, base.updAt, b, base.keys.size());
                m_hasOwnReport.insert(table);
            }
            const auto& texts = m_hasOwnReport.count(table) ? cached : base.texts;
            header["keys_" + table] = texts.first;
            header["upds_" + table] = texts.second;
        }
        m_dirty.clear();
        Send(std::move(header), {});
    }
    void Answer(const std::string& table, std::string keys) {
        if (!keys.empty() && keys.back() == ';')
            keys.pop_back();
        std::vector<std::string> list;
        text::Split(keys, ";", list, false);
        Rows rows;
        for (const std::string& key : list) {
            Row row = Lookup(table, std::atoll(key.c_str()));
            if (row.empty())
                continue;
            const auto owed = m_owed.find({table, std::atoll(key.c_str())});
            if (owed != m_owed.end() && owed->second == Get(row, "upd"))
                m_owed.erase(owed);
            row["key"] = key;
            const auto document = m_base.documents.find(Get(row, "file"));
            if (table == "book" && document != m_base.documents.end())
                row["file_content"] = text::HexEncode(
                    reinterpret_cast<const unsigned char*>(document->second.data()), document->second.size());
            rows.push_back(row);
        }
        if (!rows.empty())
            Send({{"target", "set_entity"}, {"tname", table}}, rows);
    }

    std::string m_name;
    const Content& m_base;
    const BaseReport& m_baseReport;
    MessageCodec m_codec;
    std::string m_in;      // received bytes not yet a whole frame
    bool m_whole = false;  // the stream is left to the codec (bytes not framed as expected)
    int m_fd = -1;
    std::vector<unsigned char> m_out;
    std::size_t m_written = 0;
    std::map<std::string, std::map<long long, SharedRow>> m_own;  // rows changed, added or received
    std::set<std::string> m_dirty;                           // tables whose report must be rebuilt
    std::set<std::string> m_hasOwnReport;
    std::map<std::string, std::pair<std::string, std::string>> m_report;
    std::optional<Clock::time_point> m_keysDue;
    std::map<std::pair<std::string, long long>, std::string> m_owed;  // own changes not yet fetched
    const Expected* m_expected = nullptr;
    std::size_t m_matched = 0;
    std::size_t m_reports = 0;
    bool m_heard = false;
    bool m_lost = false;
};

struct RunResult {
    bool converged = false;
    double seconds = 0;  // until the last station converged (or the limit)
    double serverCpu = 0;
    double toolCpu = 0;  // the stations' own (this process)
    double encoding = 0;  // of which encoding frames
    std::size_t unconverged = 0, owed = 0, unheard = 0, lost = 0, reports = 0;
    long long missingRows = 0;
};

// The server's CPU time: the run time of its threads in nanoseconds, finer than the
// clock ticks of /proc/PID/stat.
double CpuSeconds(int pid) {
    long long nanoseconds = 0;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream in(task.path() / "schedstat");
        long long value = 0;
        if (in >> value)
            nanoseconds += value;
    }
    return double(nanoseconds) / 1e9;
}

// Connects the stations at once and runs them until every one has converged, or for
// `limit`. With `untilIdle`, until every station has reported, handed over what it owes
// and written everything, and the server has then used no CPU for half a second
// (stations in step with the centre hear nothing from it).
double OwnCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

RunResult Run(const std::vector<Station*>& stations, int port, int serverPid, Clock::duration limit,
              bool untilIdle = false) {
    RunResult result;
    const double cpuBefore = CpuSeconds(serverPid);
    const double ownBefore = OwnCpuSeconds();
    const Clock::duration encodingBefore = g_encoding;
    const Clock::time_point start = Clock::now();
    for (Station* station : stations)
        if (!station->Connect(port, Clock::now()))
            return result;
    double idleCpu = -1;
    Clock::time_point idleSince = start;
    std::vector<pollfd> fds(stations.size());
    for (;;) {
        Clock::time_point now = Clock::now();
        Clock::time_point wake = now + Millis(20);
        for (std::size_t i = 0; i < stations.size(); ++i) {
            fds[i] = {stations[i]->Fd(), short(POLLIN | (stations[i]->WantsWrite() ? POLLOUT : 0)), 0};
            if (const auto due = stations[i]->KeysDue())
                wake = std::min(wake, *due);
        }
        const int timeout = int(std::max<long long>(0, std::chrono::duration_cast<Millis>(wake - now).count()));
        ::poll(fds.data(), fds.size(), timeout);
        now = Clock::now();
        for (std::size_t i = 0; i < stations.size(); ++i) {
            if (fds[i].revents & POLLOUT)
                stations[i]->OnWritable();
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR))
                stations[i]->OnReadable(now);
            stations[i]->OnTimer(now);
        }
        bool done = true;
        for (Station* station : stations)
            if (untilIdle ? (station->Reports() == 0 || station->Owed() != 0 || station->WantsWrite())
                          : !station->Converged())
                done = false;
        if (untilIdle && done) {
            // Idle: less than 5 ms of CPU in half a second (its timers tick meanwhile).
            const double cpu = CpuSeconds(serverPid);
            if (idleCpu < 0 || cpu - idleCpu > 0.005) {
                idleCpu = cpu;
                idleSince = now;
            }
            done = now - idleSince >= Millis(500);
        } else {
            idleCpu = -1;
        }
        if (done || now - start > limit) {
            result.converged = done;
            result.seconds = Seconds(now - start);
            break;
        }
    }
    result.serverCpu = CpuSeconds(serverPid) - cpuBefore;
    result.toolCpu = OwnCpuSeconds() - ownBefore;
    result.encoding = Seconds(g_encoding - encodingBefore);
    for (Station* station : stations) {
        result.unconverged += station->Converged() ? 0 : 1;
        result.missingRows += station->Missing();
        result.owed += station->Owed();
        result.unheard += station->Heard() ? 0 : 1;
        result.lost += station->Lost() ? 1 : 0;
        result.reports += station->Reports();
        station->Close();
    }
    return result;
}

std::string Describe(const RunResult& run) {
    if (run.converged)
        return "";
    return text::FormatBounded(256, " NOT CONVERGED: %zu stations (%zu rows missing, %zu changes not fetched, "
                                    "%zu never heard, %zu disconnected)",
                               run.unconverged, run.missingRows, run.owed, run.unheard, run.lost);
}

// ---- the server process -----------------------------------------------------------------

struct ServerRun {
    int pid = -1;
    int port = 0;
    fs::path folder;
    double totalCpu = 0;  // getrusage of the process, known once it has ended
};

// With --pin the server runs on one core and the stations on another, so that neither
// takes the other's time (other programs on the machine still may: see the load average).
struct Cores {
    bool pinned = false;
    int server = 0, stations = 1;
    std::string Describe() const {
        return pinned ? "server on CPU " + std::to_string(server) + ", stations on CPU " + std::to_string(stations)
                      : "server and stations share every core";
    }
};
Cores g_cores;
bool g_keep = false;  // --keep: the server's folder (its log and store) stays

void PinTo(int cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    if (sched_setaffinity(0, sizeof set, &set) != 0)
        std::perror("sched_setaffinity");
}

long PeakKilobytes(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

ServerRun StartServer(const std::string& program, const std::vector<std::string>& stations) {
    ServerRun run;
    std::string root = (fs::temp_directory_path() / "tarvil-load-XXXXXX").string();
    if (::mkdtemp(root.data()) == nullptr)
        std::exit(2);
    run.folder = root;
    // The lowest Argon2id cost: the tool measures synchronisation, not password checks.
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, "load", 4, crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN) != 0) {
        std::cerr << "server_load: cannot hash the stations' password (out of memory)\n";
        std::exit(2);
    }
    std::ofstream config(run.folder / "server.conf");
    config << "listen = 127.0.0.1\nport = 0\ndata = data\n";
    for (const std::string& name : stations)
        config << "station = " << hash << " " << name << "\n";
    config.close();
    run.pid = ::fork();
    if (run.pid == 0) {
        if (g_cores.pinned)
            PinTo(g_cores.server);
        std::freopen((run.folder / "server.log").c_str(), "w", stderr);
        ::execl(program.c_str(), program.c_str(), "--config", (run.folder / "server.conf").c_str(),
                static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    for (int i = 0; i < 400 && run.port == 0; ++i) {
        std::this_thread::sleep_for(Millis(25));
        std::ifstream in(run.folder / "server.log");
        std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto found = log.find("listening on 127.0.0.1:");
        if (found != std::string::npos)
            run.port = std::atoi(log.c_str() + found + 23);
    }
    if (run.port == 0) {
        std::cerr << "the server did not start; see " << (run.folder / "server.log") << "\n";
        std::exit(2);
    }
    return run;
}

void StopServer(ServerRun& run, bool keep = false) {
    ::kill(run.pid, SIGTERM);
    int status = 0;
    rusage usage{};
    ::wait4(run.pid, &status, 0, &usage);
    run.totalCpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::error_code ec;
    if (!keep)
        fs::remove_all(run.folder, ec);
}

// What the stopped server's store holds: sessions per station, and content stamps.
struct StoreCheck {
    std::map<std::string, int> sessions;
    std::map<std::pair<std::string, long long>, std::string> stamps;
};

StoreCheck ReadStore(const ServerRun& run) {
    StoreCheck check;
    sqlite3* db = nullptr;
    const std::string path = (run.folder / "data" / "store.sqlite").string();
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return check;
    }
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(db, "SELECT station, count(*) FROM session GROUP BY station;", -1, &query, nullptr);
    while (query != nullptr && sqlite3_step(query) == SQLITE_ROW)
        check.sessions[reinterpret_cast<const char*>(sqlite3_column_text(query, 0))] = sqlite3_column_int(query, 1);
    sqlite3_finalize(query);
    sqlite3_prepare_v2(db, "SELECT tname, gkey, upd FROM content;", -1, &query, nullptr);
    while (query != nullptr && sqlite3_step(query) == SQLITE_ROW)
        check.stamps[{reinterpret_cast<const char*>(sqlite3_column_text(query, 0)), sqlite3_column_int64(query, 1)}] =
            reinterpret_cast<const char*>(sqlite3_column_text(query, 2));
    sqlite3_finalize(query);
    sqlite3_close(db);
    return check;
}

// Stations of these names, each holding `base`.
std::vector<std::unique_ptr<Station>> MakeStations(const std::vector<std::string>& names, const Content& base,
                                                   const BaseReport& report) {
    std::vector<std::unique_ptr<Station>> stations;
    for (const std::string& name : names)
        stations.push_back(std::make_unique<Station>(name, base, report));
    return stations;
}

std::vector<Station*> Pointers(const std::vector<std::unique_ptr<Station>>& stations, std::size_t count) {
    std::vector<Station*> pointers;
    for (std::size_t i = 0; i < std::min(count, stations.size()); ++i)
        pointers.push_back(stations[i].get());
    return pointers;
}

std::vector<std::string> Names(int count, const std::string& prefix) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back(prefix + std::to_string(i));
    return names;
}

// The shared part of the expected state that a station holding `base` already has.
std::size_t BaseMatches(const Content& base, const Expected& expected) {
    std::size_t matches = 0;
    for (const auto& [table, rows] : base.tables)
        for (const auto& [key, row] : rows)
            matches += expected.Find(table, Get(row, "upd")) != nullptr ? 1 : 0;
    return matches;
}

void Uptime() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    std::cout << "load average: " << a << " " << b << " " << c << "\n";
}

// Two edits and two sessions of a station's own; `slot` chooses rows no other station edits.
void OwnChanges(Station& station, int slot, int questions, std::map<std::pair<std::string, long long>, Row>& edits,
                const Content& centre) {
    const std::string clock = text::FormatBounded(64, "20261214T%06d.000-", slot);
    const long long first = 10 + (2LL * slot) % (questions - 20);
    const std::string name = "Правка " + std::to_string(slot);
    station.Edit("question", first, "body", name, clock + "0000000001");
    station.Edit("question", first + 1, "body_theory", name, clock + "0000000002");
    for (long long key : {first, first + 1}) {
        Row row = centre.tables.at("question").at(key);
        row[key == first ? "body" : "body_theory"] = name;
        row["upd"] = clock + (key == first ? "0000000001" : "0000000002");
        edits[{"question", key}] = row;
    }
    for (int s = 1; s <= 2; ++s)
        station.Add("session", s, {{"upd", clock + "000000000" + std::to_string(2 + s)}, {"flag_deleted", "0"},
                                   {"date_begin", "2461388.9"}, {"date_end", "2461388.91"},
                                   {"user_name", "Слушатель " + std::to_string(s)}, {"status", "1"}});
}

// Whether the store kept every edit and every station's sessions; prints what is not.
bool CheckStore(const ServerRun& server, const std::map<std::pair<std::string, long long>, Row>& edits,
                const std::vector<std::string>& sessionStations) {
    const StoreCheck store = ReadStore(server);
    std::size_t lostEdits = 0, lostSessions = 0;
    for (const auto& [where, row] : edits) {
        const auto found = store.stamps.find(where);
        if (found == store.stamps.end() || found->second != Get(row, "upd"))
            ++lostEdits;
    }
    for (const std::string& name : sessionStations) {
        const auto found = store.sessions.find(name);
        if (found == store.sessions.end() || found->second != 2)
            ++lostSessions;
    }
    if (lostEdits || lostSessions)
        std::cout << "  store: " << lostEdits << " edits and the sessions of " << lostSessions
                  << " stations missing\n";
    return lostEdits == 0 && lostSessions == 0;
}

int Steady(const std::string& program, const std::vector<int>& counts, int questions, int documentsMb, int limit) {
    const Content centre = MakeContent(questions, documentsMb);
    const BaseReport centreReport = ReportOf(centre);
    std::cout << "steady state: " << questions << " questions, " << documentsMb << " MB of documents; "
              << g_cores.Describe() << "\n";
    Uptime();
    std::cout << "stations  converged(s)  one station(s)  ratio  server CPU(s)  CPU/station(ms)  one station CPU(ms)"
                 "  reports/station  peak RSS(MB)  stations' CPU(s)  of which encoding(s)\n";
    int failures = 0;
    for (const int count : counts) {
        std::vector<std::string> names = Names(count, "station ");
        names.push_back("uploader");
        names.push_back("alone");
        ServerRun server = StartServer(program, names);
        // The centre's base arrives from one station; then every station is linked to it.
        Station uploader("uploader", centre, centreReport);
        uploader.OweEverything();
        Run({&uploader}, server.port, server.pid, std::chrono::minutes(5), true);
        // The stations and the lone one, linked in groups; then the same names afresh.
        std::vector<std::string> linked(names.begin(), names.begin() + count);
        linked.push_back("alone");
        {
            const std::vector<std::unique_ptr<Station>> stations = MakeStations(linked, centre, centreReport);
            const std::vector<Station*> all = Pointers(stations, stations.size());
            for (std::size_t first = 0; first < all.size(); first += 200) {
                const std::vector<Station*> group(all.begin() + first,
                                                  all.begin() + std::min(all.size(), first + 200));
                Run(group, server.port, server.pid, std::chrono::minutes(5), true);
            }
        }
        const std::vector<std::unique_ptr<Station>> online = MakeStations(linked, centre, centreReport);

        // One station alone: its own changes, and the centre's reply.
        std::map<std::pair<std::string, long long>, Row> aloneEdits;
        Station& alone = *online[count];
        OwnChanges(alone, count, questions, aloneEdits, centre);
        const Expected aloneExpected = ExpectedOf(centre, aloneEdits);
        alone.Expect(&aloneExpected, BaseMatches(centre, aloneExpected));
        const RunResult one = Run({&alone}, server.port, server.pid, std::chrono::seconds(limit));

        // All at once, each with its own changes; the centre already has the lone one's.
        std::map<std::pair<std::string, long long>, Row> edits = aloneEdits;
        for (int i = 0; i < count; ++i)
            OwnChanges(*online[i], i, questions, edits, centre);
        const Expected expected = ExpectedOf(centre, edits);
        const std::size_t baseMatches = BaseMatches(centre, expected);
        const std::vector<Station*> all = Pointers(online, std::size_t(count));
        for (Station* station : all)
            station->Expect(&expected, baseMatches);
        const RunResult many = Run(all, server.port, server.pid, std::chrono::seconds(limit));
        const long peak = PeakKilobytes(server.pid);
        bool extra = false;
        for (int i = 0; i < count; ++i)
            extra = extra || online[i]->Count("question") != std::size_t(questions);
        StopServer(server, true);
        const bool stored = CheckStore(server, edits, linked);
        std::error_code ec;
        if (stored && many.converged && one.converged && !extra && !g_keep)
            fs::remove_all(server.folder, ec);
        else
            std::cout << "  the server's folder is kept: " << server.folder << "\n";
        std::printf("%8d  %12.2f  %14.2f  %5.1f  %13.2f  %15.2f  %19.1f  %15.1f  %12.1f  %16.2f  %20.2f%s%s%s\n", count,
                    many.seconds, one.seconds, many.seconds / std::max(one.seconds, 1e-3), many.serverCpu,
                    1000.0 * many.serverCpu / count, 1000.0 * one.serverCpu, double(many.reports) / count,
                    peak / 1024.0, many.toolCpu, many.encoding, Describe(many).c_str(), one.converged ? "" : " (one station NOT CONVERGED)",
                    extra ? " (extra question rows at a station)" : "");
        std::printf("          server process: %.2f s CPU from start to end (getrusage), linking and the runs above\n",
                    server.totalCpu);
        std::fflush(stdout);
        failures += (stored && many.converged && one.converged && !extra) ? 0 : 1;
    }
    Uptime();
    return failures == 0 ? 0 : 1;
}

int NewStations(const std::string& program, int count, int questions, int documentsMb, int limit) {
    const Content centre = MakeContent(questions, documentsMb);
    const Content supplied = Supplied(centre);
    const BaseReport centreReport = ReportOf(centre), suppliedReport = ReportOf(supplied);
    const Expected expected = ExpectedOf(centre, {});
    const std::size_t baseMatches = BaseMatches(supplied, expected);
    std::cout << "new stations: " << questions << " questions, " << documentsMb << " MB of documents; "
              << g_cores.Describe() << "\n";
    Uptime();
    std::vector<std::string> names = Names(count, "new ");
    names.push_back("uploader");
    names.push_back("first");
    ServerRun server = StartServer(program, names);
    Station uploader("uploader", centre, centreReport);
    uploader.OweEverything();
    Run({&uploader}, server.port, server.pid, std::chrono::minutes(5), true);

    Station first("first", supplied, suppliedReport);
    first.Expect(&expected, baseMatches);
    const RunResult one = Run({&first}, server.port, server.pid, std::chrono::seconds(limit));

    const std::vector<std::unique_ptr<Station>> stations =
        MakeStations(std::vector<std::string>(names.begin(), names.begin() + count), supplied, suppliedReport);
    const std::vector<Station*> all = Pointers(stations, stations.size());
    for (Station* station : all)
        station->Expect(&expected, baseMatches);
    const RunResult many = Run(all, server.port, server.pid, std::chrono::seconds(limit));
    bool extra = false;
    for (const auto& station : stations)
        extra = extra || station->Count("question") != std::size_t(questions) || station->Count("book") != 20;
    std::printf("first station alone: %.2f s, server CPU %.2f s%s\n", one.seconds, one.serverCpu,
                Describe(one).c_str());
    std::printf("%d stations at once: %.2f s (%.1f times the first), server CPU %.2f s = %.3f s per station "
                "(first station: %.3f s); peak RSS %.1f MB%s%s\n",
                count, many.seconds, many.seconds / std::max(one.seconds, 1e-3), many.serverCpu,
                many.serverCpu / count, one.serverCpu, PeakKilobytes(server.pid) / 1024.0, Describe(many).c_str(),
                extra ? " (extra rows at a station)" : "");
    Uptime();
    StopServer(server, g_keep);
    if (g_keep)
        std::cout << "the server's folder is kept: " << server.folder << "\n";
    std::printf("server process: %.2f s CPU from start to end (getrusage)\n", server.totalCpu);
    return many.converged && one.converged && !extra ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (sodium_init() < 0)
        return 1;
    // A thousand stations decode and encode frames of hundreds of kilobytes, one after the
    // other: keep the freed memory for the next one instead of giving it back to the system
    // and faulting it in again (that cost more than decoding them did).
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    mallopt(M_TOP_PAD, 64 << 20);
    std::string program, mode;
    std::vector<int> counts;
    int questions = 5000, documentsMb = 20, limit = 300;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--server" && i + 1 < argc)
            program = argv[++i];
        else if (arg == "--stations" && i + 1 < argc) {
            std::vector<std::string> pieces;
            text::Split(argv[++i], ",", pieces, false);
            for (const std::string& piece : pieces)
                counts.push_back(std::atoi(piece.c_str()));
        } else if (arg == "--questions" && i + 1 < argc)
            questions = std::atoi(argv[++i]);
        else if (arg == "--documents-mb" && i + 1 < argc)
            documentsMb = std::atoi(argv[++i]);
        else if (arg == "--limit" && i + 1 < argc)
            limit = std::atoi(argv[++i]);
        else if (arg == "--pin")
            g_cores.pinned = true;
        else if (arg == "--keep")
            g_keep = true;
        else
            mode = arg;
    }
    if (program.empty() || (mode != "steady" && mode != "new") || questions < 40) {
        std::cerr << "usage: server_load --server PATH steady|new [--stations N[,N...]] [--questions Q]"
                     " [--documents-mb M] [--limit SECONDS] [--pin] [--keep]\n";
        return 2;
    }
    if (counts.empty())
        counts = mode == "steady" ? std::vector<int>{100, 300, 1000} : std::vector<int>{50};
    // Every station is a socket here and another in the server (a child, which inherits
    // the limit): raise the soft limit on open files as far as the hard one allows.
    const rlim_t needed = rlim_t(*std::max_element(counts.begin(), counts.end())) + 64;
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    if (files.rlim_cur < needed) {
        files.rlim_cur = std::min(files.rlim_max, std::max(needed, files.rlim_cur));
        setrlimit(RLIMIT_NOFILE, &files);
        getrlimit(RLIMIT_NOFILE, &files);
        if (files.rlim_cur < needed) {
            std::cerr << "server_load: " << needed << " open files needed, the hard limit allows " << files.rlim_max
                      << "\n";
            return 2;
        }
    }
    if (g_cores.pinned) {
        if (std::thread::hardware_concurrency() < 2) {
            std::cerr << "server_load: --pin needs two cores\n";
            return 2;
        }
        PinTo(g_cores.stations);
    }
    if (mode == "steady")
        return Steady(program, counts, questions, documentsMb, limit);
    return NewStations(program, counts[0], questions, documentsMb, limit);
}
