/*
 * The sync centre's core: it authenticates station connections, compares each station's report of
 * keys and stamps with the centre's rows, sends pushes and requests, stores the rows stations
 * send, and passes changes on to other online stations. A message enters through Handle, which
 * authenticates it and, in one store transaction, runs OnKeys (ReadReport, ReportDigest, PlanTable
 * or PlanSessions, then EmitPlan) or OnSetEntity (StoreContent or StoreSessions, then EmitPlan).
 * Stored rows are numbered in m_changes by RecordChange; NotifyOnline uses PushNews to send each
 * connection what lies past its per-table `seen` positions, then ForgetChanges trims what all have
 * seen. Shared state: m_stamps (the centre's stamp per key, empty while a row is awaited),
 * per-station LinkTables in m_links, the interned stamps of m_stampPool and the encoded frames of
 * m_frames.
 */
#include "SyncServerCore.h"

#include "RowReferences.h"
#include "access/PasswordHash.h"
#include "engine/TextUtil.h"
#include "engine/SyncStatements.h"

#include <sodium.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <deque>
#include <functional>
#include <optional>

namespace tarvilserver {

namespace {

// Tables with their own rules: sessions have no links and no entry in m_stamps and are compared
// with the store per station, and book rows go one per request and one per pushed frame.
const char kSession[] = "session";
const char kBook[] = "book";

// An absent field and an empty one both give an empty string, so callers cannot tell them apart.
std::string Field(const Row& row, const char* name) {
    const auto found = row.find(name);
    return found == row.end() ? std::string() : found->second;
}

// A received text as it may appear in the log: control characters replaced, cut short.
std::string Printable(const std::string& text) {
    std::string out;
    for (const char c : text.substr(0, 80))
        out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
    return text.size() > 80 ? out + "..." : out;
}

// Even length and hex digits of either case only; an empty text passes, so an empty "file_content"
// decodes to zero bytes.
bool IsHexText(const std::string& text) {
    return text.size() % 2 == 0 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
           });
}

// An unkeyed 32-byte BLAKE2b hash as raw bytes, so that a cache identity has a fixed size however
// many rows the batch holds.
std::string Digest(const std::string& text) {
    unsigned char digest[32];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(text.data()),
                       text.size(), nullptr, 0);
    return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

// The fields of a row, unambiguously, for the identity of a cached frame.
std::string IdentityText(const Row& row) {
    std::string out;
    for (const auto& [name, value] : row)
        out += std::to_string(name.size()) + ":" + name + std::to_string(value.size()) + ":" + value;
    return out;
}

// A rough size of a row for batch limits: name, value and six bytes per field, so {"title": "abc"}
// counts 5 + 3 + 6 = 14.
std::size_t FieldsSize(const Row& row) {
    std::size_t size = 0;
    for (const auto& field : row)
        size += field.first.size() + field.second.size() + 6;
    return size;
}

}  // namespace

// ---- FrameCache -------------------------------------------------------------------

Frame FrameCache::Find(const std::string& identity) {
    const auto found = m_index.find(identity);
    if (found == m_index.end())
        return nullptr;
    // splice moves the list node itself, so the iterator stored in m_index stays valid.
    m_order.splice(m_order.begin(), m_order, found->second);
    return found->second->second;
}

// Null frames, frames larger than the whole capacity and identities already held are not kept; the
// capacity is 64 MiB, set by the constructor.
void FrameCache::Keep(const std::string& identity, const Frame& frame) {
    if (frame == nullptr || frame->size() > m_capacity || m_index.count(identity) != 0)
        return;
    m_order.emplace_front(identity, frame);
    m_index[identity] = m_order.begin();
    m_size += frame->size();
    // Evicts from the back until the total fits; since the new frame alone fits, it is never the
    // one evicted.
    while (m_size > m_capacity) {
        m_size -= m_order.back().second->size();
        m_index.erase(m_order.back().first);
        m_order.pop_back();
    }
}

// ---- what one message brings and what the answer is made of --------------------------

// The keys and stamps of one table as a station reported them.
// The stamps are views into the received message.
struct SyncServerCore::Report {
    // Each pair is a station key and its stamp; the views point into the header's strings, so a
    // Report must not outlive the message.
    std::vector<std::pair<long long, std::string_view>> rows;
};

// ---- LinkTable and StampPool ------------------------------------------------------------

LinkTable::Entry* LinkTable::Find(long long stationKey) {
    const auto found = std::lower_bound(m_entries.begin(), m_entries.end(), stationKey,
                                        [](const Entry& entry, long long key) { return entry.stationKey < key; });
    return found != m_entries.end() && found->stationKey == stationKey ? &*found : nullptr;
}

// When the entry at `next` has the key, it is taken without a search and `next` moves past it;
// otherwise a full search also resets `next` to just after the hit, and a miss leaves `next`
// unchanged.
LinkTable::Entry* LinkTable::Find(long long stationKey, std::size_t& next) {
    if (next < m_entries.size() && m_entries[next].stationKey == stationKey)
        return &m_entries[next++];
    Entry* found = Find(stationKey);
    if (found != nullptr)
        next = std::size_t(found - m_entries.data()) + 1;
    return found;
}

bool LinkTable::HasStation(long long stationKey) const {
    // The const_cast only reuses the search; Find changes nothing.
    return const_cast<LinkTable*>(this)->Find(stationKey) != nullptr;
}

// An existing entry of the station key is overwritten whole; otherwise the insert keeps the order
// (no equal key exists, so upper_bound and lower_bound agree).
void LinkTable::Put(const Entry& entry) {
    if (Entry* found = Find(entry.stationKey)) {
        *found = entry;
        return;
    }
    const auto at = std::upper_bound(m_entries.begin(), m_entries.end(), entry.stationKey,
                                     [](long long key, const Entry& e) { return key < e.stationKey; });
    m_entries.insert(at, entry);
}

void LinkTable::Assign(std::vector<Entry> entries) {
    // A stable sort keeps equal keys in input order, so the loop below lets the later one win:
    // [(5,a), (3,b), (5,c)] becomes [(3,b), (5,c)].
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.stationKey < b.stationKey; });
    // The last entry of a station key wins, as with Put.
    std::vector<Entry> unique;
    unique.reserve(entries.size());
    for (const Entry& entry : entries) {
        if (!unique.empty() && unique.back().stationKey == entry.stationKey)
            unique.back() = entry;
        else
            unique.push_back(entry);
    }
    m_entries = std::move(unique);
}

// m_entries is kept sorted by station key, the pair's first member.
const std::uint32_t* PushedStamps::Find(long long stationKey) const {
    const auto found = std::lower_bound(m_entries.begin(), m_entries.end(), stationKey,
                                        [](const Entry& entry, long long key) { return entry.first < key; });
    return found != m_entries.end() && found->first == stationKey ? &found->second : nullptr;
}

// A sorted merge in which a batch entry replaces a held entry of the same key: held [(1,x), (4,y)]
// with batch [(4,z), (2,w), (4,v)] gives [(1,x), (2,w), (4,v)].
void PushedStamps::Merge(std::vector<Entry> entries) {
    if (entries.empty())
        return;
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.first < b.first; });
    std::vector<Entry> merged;
    merged.reserve(m_entries.size() + entries.size());
    auto held = m_entries.begin();
    for (auto added = entries.begin(); added != entries.end(); ++added) {
        for (; held != m_entries.end() && held->first < added->first; ++held)
            merged.push_back(*held);
        if (held != m_entries.end() && held->first == added->first)
            ++held;  // replaced
        if (!merged.empty() && merged.back().first == added->first)
            merged.back() = *added;  // a later entry of the same batch
        else
            merged.push_back(*added);
    }
    merged.insert(merged.end(), held, m_entries.end());
    // The reserve counted replaced and repeated entries too; one such list is held per connection
    // and table, so the spare room is given back.
    merged.shrink_to_fit();
    m_entries = std::move(merged);
}

// Id 0 stands for the empty stamp; other ids are one-based positions in m_texts, and the same text
// always gets the same id.
std::uint32_t StampPool::Intern(const std::string& stamp) {
    if (stamp.empty())
        return 0;
    const auto found = m_ids.find(stamp);
    if (found != m_ids.end())
        return found->second;
    m_texts.push_back(stamp);
    const auto id = static_cast<std::uint32_t>(m_texts.size());
    m_ids.emplace(stamp, id);
    return id;
}

// Remembers the id last given at (list, position), so reloading a table in the same order skips
// the hash look-up when the text still matches; a mismatch just falls back to the plain Intern.
std::uint32_t StampPool::Intern(const std::string& stamp, std::size_t list, std::size_t position) {
    if (m_lastAt.size() <= list)
        m_lastAt.resize(list + 1);
    std::vector<std::uint32_t>& last = m_lastAt[list];
    if (last.size() <= position)
        last.resize(position + 1, 0);
    if (last[position] != 0 && Text(last[position]) == stamp)
        return last[position];
    return last[position] = Intern(stamp);
}

// Id 0 and ids the pool never gave yield a reference to one static empty string.
const std::string& StampPool::Text(std::uint32_t id) const {
    static const std::string empty;
    return id == 0 || id > m_texts.size() ? empty : m_texts[id - 1];
}

// One station's links during one message: the compact tables the core keeps for the
// station while it is online (read from the store once), and the reverse index (centre
// key -> station key) of the tables this message uses.
struct SyncServerCore::StationKeys {
    // The store, the station's name, its link tables (the core's m_links entry, kept across
    // messages), the stamp pool, and the per-message reverse index.
    SyncStore& store;
    std::string station;
    std::map<std::string, LinkTable>& tables;
    StampPool& stamps;
    std::map<std::string, std::vector<std::pair<long long, long long>>> byServer;

    // A table's links are read from the store once and kept in `tables`; its list for the stamp
    // memo is the table's position in syncdata::Tables(), the position in it the entry's position
    // in the store's order.
    LinkTable& Load(const std::string& table) {
        auto found = tables.find(table);
        if (found != tables.end())
            return found->second;
        std::vector<LinkTable::Entry> entries;
        const std::vector<StationLink> stored = store.Links(station, table);
        entries.reserve(stored.size());
        const std::vector<std::string>& names = syncdata::Tables();
        const std::size_t list = std::size_t(std::find(names.begin(), names.end(), table) - names.begin());
        for (const StationLink& link : stored)
            entries.push_back({link.stationKey, link.serverKey, stamps.Intern(link.agreed, list, entries.size())});
        LinkTable& loaded = tables[table];
        loaded.Assign(std::move(entries));
        return loaded;
    }
    // Pairs (centre key, station key) sorted, built on first need from the loaded links; it lives
    // as long as this StationKeys and Link keeps it current.
    std::vector<std::pair<long long, long long>>& ServerIndex(const std::string& table) {
        auto found = byServer.find(table);
        if (found != byServer.end())
            return found->second;
        auto& index = byServer[table];
        for (const LinkTable::Entry& entry : Load(table).Entries())
            index.emplace_back(entry.serverKey, entry.stationKey);
        std::sort(index.begin(), index.end());
        return index;
    }
    // The station's link of a centre key, or null. Mostly a row has the same key at the
    // station: no reverse index needed (a centre key is linked to one station key at
    // most). `next`, when given, is where the previous look-up ended (keys asked for in
    // ascending order; see LinkTable::Find).
    LinkTable::Entry* LinkOf(const std::string& table, LinkTable& links, long long serverKey,
                             std::size_t* next = nullptr) {
        // First tries the centre key as a station key, the usual case, before building or
        // searching the reverse index.
        LinkTable::Entry* same = next != nullptr ? links.Find(serverKey, *next) : links.Find(serverKey);
        if (same != nullptr && same->serverKey == serverKey)
            return same;
        const auto& index = ServerIndex(table);
        // Pairing with LLONG_MIN lands on the first entry of this centre key.
        const auto found = std::lower_bound(index.begin(), index.end(), std::make_pair(serverKey, LLONG_MIN));
        if (found == index.end() || found->first != serverKey)
            return nullptr;
        return links.Find(found->second);
    }
    std::optional<long long> StationKeyOf(const std::string& table, long long serverKey) {
        const LinkTable::Entry* link = LinkOf(table, Load(table), serverKey);
        return link != nullptr ? std::optional<long long>(link->stationKey) : std::nullopt;
    }
    bool ServerLinked(const std::string& table, long long serverKey) {
        return StationKeyOf(table, serverKey).has_value();
    }
    const std::string& Agreed(const LinkTable::Entry& entry) const { return stamps.Text(entry.agreed); }
    void Link(const std::string& table, const StationLink& link) {
        // The index is built before Put, so the new link is not already in it when it is inserted
        // below; the other order would list it twice.
        auto& index = ServerIndex(table);
        Load(table).Put({link.stationKey, link.serverKey, stamps.Intern(link.agreed)});
        const auto pair = std::make_pair(link.serverKey, link.stationKey);
        index.insert(std::upper_bound(index.begin(), index.end(), pair), pair);
        // Unlike an Agree, a new link reaches the store at once.
        store.WriteLink(station, table, link);
    }
    // A new stamp is interned only when the text differs; the entry is marked unsaved and written
    // by SaveLinks later.
    void Agree(const std::string&, LinkTable::Entry& entry, std::string_view upd) {
        if (Agreed(entry) == upd)
            return;
        entry.agreed = stamps.Intern(std::string(upd));
        entry.unsaved = true;  // see SaveLinks
    }
    void Agree(LinkTable::Entry& entry, std::uint32_t stamp) {  // a stamp of the pool
        if (entry.agreed == stamp)
            return;
        entry.agreed = stamp;
        entry.unsaved = true;
    }
};

// What to push (server key, station key) and what to fetch (station keys), by table.
struct SyncServerCore::Plan {
    // Pushes are (centre key, station key) pairs; requests are station keys.
    std::map<std::string, std::vector<std::pair<long long, long long>>> pushes;
    std::map<std::string, std::vector<long long>> requests;
};

// ---- SyncServerCore ----------------------------------------------------------------

SyncServerCore::SyncServerCore(SyncStore& store, const std::vector<StationAccount>& stations,
                               std::ostream& log, const std::string& codecKey)
    : m_store(store), m_log(log), m_codec(codecKey), m_frames(64u << 20) {
    for (const StationAccount& account : stations)
        m_passwords[account.name] = account.passwordHash;
    // A hash of a random password stands for unknown names, so a login with an unknown name runs
    // the same password check as one with a known name.
    unsigned char random[16];
    randombytes_buf(random, sizeof random);
    m_decoyHash = password::Hash(text::HexEncode(random, sizeof random));
    static_assert(sizeof m_digestKey == crypto_shorthash_KEYBYTES, "digest key size");
    // A random key per process: row digests are comparable only within one run, which is all the
    // expectations need.
    crypto_shorthash_keygen(m_digestKey);
    // Every table but sessions gets the centre's stamps of all its rows, which planning compares
    // with the reports.
    for (const std::string& table : syncdata::Tables())
        if (table != kSession)
            m_stamps[table] = m_store.Stamps(table);
}

SyncServerCore::~SyncServerCore() {
    // Every station whose links are in memory, online or kept offline, gets its unsaved agreements
    // written.
    for (const auto& entry : m_links)
        SaveLinks(entry.first);
}

// Writes, in one transaction, only entries Agree marked unsaved and clears their flags; links made
// by Link were written when made.
void SyncServerCore::SaveLinks(const std::string& station) {
    const auto found = m_links.find(station);
    if (found == m_links.end())
        return;
    m_store.Begin();
    for (auto& [table, links] : found->second)
        for (LinkTable::Entry& entry : links.MutableEntries())
            if (entry.unsaved) {
                m_store.WriteLink(station, table, {entry.stationKey, entry.serverKey, m_stampPool.Text(entry.agreed)});
                entry.unsaved = false;
            }
    m_store.Commit();
}

// An address paused by the throttle gets 0 instead of an id.
int SyncServerCore::Open(const std::string& address) {
    if (m_throttle.IsPaused(address, FailureThrottle::Clock::now())) {
        m_log << "connection from " << address << " refused: too many failed logins\n";
        return 0;
    }
    const int id = m_nextId++;
    m_connections[id].address = address;
    // A new connection counts as having heard every change so far; its first report is planned in
    // full.
    m_connections[id].seen.assign(syncdata::Tables().size(), m_changesBase + m_changes.size());
    m_log << "connection " << id << " from " << address << "\n";
    return id;
}

void SyncServerCore::Close(int connection) {
    const auto found = m_connections.find(connection);
    if (found == m_connections.end())
        return;
    m_log << "connection " << connection << " closed"
          << (found->second.station.empty() ? "" : " (station " + Printable(found->second.station) + ")")
          << "\n";
    // Copied because `found` is gone after the erase.
    const std::string station = found->second.station;
    m_connections.erase(found);
    // A station's links stay in memory while any connection of it is open.
    const bool online = std::any_of(m_connections.begin(), m_connections.end(),
                                    [&station](const auto& entry) { return entry.second.station == station; });
    if (!station.empty() && !online) {
        SaveLinks(station);
        LinksOffline(station);
    }
}

// Queues the station, with its link count, among the offline stations whose links stay in memory;
// the oldest are dropped while the total exceeds m_keptOfflineLinks, and StationKeys::Load reads
// them from the store again when needed.
void SyncServerCore::LinksOffline(const std::string& station) {
    const auto found = m_links.find(station);
    if (found == m_links.end())
        return;
    std::size_t count = 0;
    for (auto& entry : found->second) {
        // Entries grow one at a time through Put while the station is online.
        entry.second.MutableEntries().shrink_to_fit();  // grown row by row while it was linked
        count += entry.second.Entries().size();
    }
    m_offlineAt[station] = m_offline.emplace(m_offline.end(), station, count);
    m_offlineLinks += count;
    while (m_offlineLinks > m_keptOfflineLinks && !m_offline.empty()) {
        m_links.erase(m_offline.front().first);
        m_offlineAt.erase(m_offline.front().first);
        m_offlineLinks -= m_offline.front().second;
        m_offline.pop_front();
    }
}

// Takes the station out of the offline queue, so its links cannot be dropped while a connection
// uses them.
void SyncServerCore::LinksOnline(const std::string& station) {
    const auto found = m_offlineAt.find(station);
    if (found == m_offlineAt.end())
        return;
    m_offlineLinks -= found->second->second;
    m_offline.erase(found->second);
    m_offlineAt.erase(found);
}

// Both "auth_name" and "auth_password" must be present; the first success on a connection stores
// the pair for the quick check below.
bool SyncServerCore::Authenticate(Connection& connection, const Row& header) {
    const auto name = header.find("auth_name");
    const auto entered = header.find("auth_password");
    if (name == header.end() || entered == header.end())
        return false;
    if (!connection.station.empty()) {
        // Checked in full once per connection; later messages must carry the same pair.
        return name->second == connection.station &&
               entered->second.size() == connection.password.size() &&
               sodium_memcmp(entered->second.data(), connection.password.data(),
                             connection.password.size()) == 0;
    }
    // The password check runs even for an unknown name, against the decoy hash, and the name is
    // rejected afterwards.
    const auto account = m_passwords.find(name->second);
    const std::string& hash = account == m_passwords.end() ? m_decoyHash : account->second;
    const bool verified =
        crypto_pwhash_str_verify(hash.c_str(), entered->second.data(), entered->second.size()) == 0;
    if (!verified || account == m_passwords.end())
        return false;
    connection.station = name->second;
    connection.password = entered->second;
    LinksOnline(connection.station);
    return true;
}

// Unknown connection ids get nothing. A refused login records a failure for the address and
// answers with one entry without a frame.
std::vector<Outgoing> SyncServerCore::Handle(int id, const Row& header, const Rows& rows) {
    std::vector<Outgoing> out;
    const auto found = m_connections.find(id);
    if (found == m_connections.end())
        return out;
    Connection& connection = found->second;
    const bool known = !connection.station.empty();
    if (!Authenticate(connection, header)) {
        m_log << "connection " << id << " from " << connection.address << ": station \""
              << Printable(Field(header, "auth_name")) << "\" refused (unknown name or wrong password)\n";
        m_throttle.RecordFailure(connection.address, FailureThrottle::Clock::now());
        out.push_back({id, nullptr});
        return out;
    }
    if (!known) {
        // The first successful login of a connection clears the address's failures.
        m_throttle.RecordSuccess(connection.address);
        m_log << "connection " << id << ": station \"" << Printable(connection.station) << "\"\n";
    }
    const std::string target = Field(header, "target");
    // Each handled message runs in one store transaction; other targets get no answer.
    if (target == "keys") {
        m_store.Begin();
        OnKeys(id, connection, header, out);
        m_store.Commit();
    } else if (target == "set_entity") {
        m_store.Begin();
        OnSetEntity(id, connection, header, rows, out);
        m_store.Commit();
    }
    return out;
}

bool SyncServerCore::HasNews() const {
    // A connection has news when it has reported once, changes arrived that it has not heard, and
    // no report is awaited after a push.
    return std::any_of(m_connections.begin(), m_connections.end(), [](const auto& entry) {
        return entry.second.reported && entry.second.changed && !entry.second.asked;
    });
}

std::size_t SyncServerCore::UnsettledStations() const {
    // Connections that have not reported yet, or still await requested rows in some table.
    return std::size_t(std::count_if(m_connections.begin(), m_connections.end(), [](const auto& entry) {
        const Connection& connection = entry.second;
        return !connection.reported ||
               std::any_of(connection.expected.begin(), connection.expected.end(),
                           [](const auto& table) { return !table.second.awaited.empty(); });
    }));
}

std::size_t SyncServerCore::AwaitedReports() const {
    return std::size_t(std::count_if(m_connections.begin(), m_connections.end(),
                                     [](const auto& entry) { return entry.second.asked; }));
}

std::vector<Outgoing> SyncServerCore::NotifyOnline() {
    std::vector<Outgoing> all;
    // A limit above the connection count means one call covers them all, so it always ends by
    // logging and forgetting changes.
    NotifyOnline([&all](const std::vector<Outgoing>& out) { all.insert(all.end(), out.begin(), out.end()); }, 0,
                 m_connections.size() + 1);
    return all;
}

// Resumable: starting at connection id `from`, tells at most `limit` connections, passes each
// one's frames to `each`, and returns the id to go on from, or 0 after the last connection, when
// it logs the totals and trims the changes.
int SyncServerCore::NotifyOnline(const std::function<void(const std::vector<Outgoing>&)>& each, int from,
                                 std::size_t limit) {
    std::vector<Outgoing> out;
    Frame getKeys;
    // No row changes while these stations are told: each is prepared once for all of them.
    m_preparing = true;
    auto it = m_connections.lower_bound(from);
    for (std::size_t told = 0; it != m_connections.end() && told < limit; ++it) {
        auto& [id, connection] = *it;
        if (!connection.reported || !connection.changed || connection.asked)
            continue;
        ++told;
        connection.changed = false;
        // When some row could not be pushed, the station is asked for a report instead; that frame
        // is encoded once per call and shared.
        if (!PushNews(id, connection, out)) {
            if (getKeys == nullptr)
                getKeys = Encode({{"target", "get_keys"}}, {});
            out.push_back({id, getKeys});
            ++m_notice.toReport;
        } else if (!out.empty()) {
            ++m_notice.pushedTo;
        }
        // Anything sent brings a report back, so further news for this connection waits until it
        // comes.
        connection.asked = !out.empty();
        if (!out.empty())
            each(out);
        out.clear();
    }
    m_preparing = false;
    m_preparedDigests.clear();
    if (it != m_connections.end())
        return it->first;
    m_log << "news: pushed to " << m_notice.pushedTo << " stations, " << m_notice.toReport << " asked to report ("
          << m_changes.size() << " changes held)\n";
    m_notice = {};
    ForgetChanges();
    return 0;
}

// Works from the oldest per-table position (never below the held changes), then treats every table
// as heard; the copy `seen` still filters out changes a table had heard. Returns false when some
// row could not be pushed.
bool SyncServerCore::PushNews(int id, Connection& connection, std::vector<Outgoing>& out) {
    const std::size_t end = m_changesBase + m_changes.size();
    const std::size_t from =
        std::max(*std::min_element(connection.seen.begin(), connection.seen.end()), m_changesBase);
    const std::vector<std::size_t> seen = connection.seen;
    connection.seen.assign(seen.size(), end);
    StationKeys keys{m_store, connection.station, m_links[connection.station], m_stampPool, {}};
    const std::vector<std::string>& tables = syncdata::Tables();
    bool complete = true;
    // In runs of kChunk changes counted from the first change ever, so that stations that
    // hear of the same changes receive the same frames (encoded once, see FrameCache).
    constexpr std::size_t kChunk = 250;
    // What each table's rows need, looked up once (the nodes of these maps stay put).
    struct TableState {
        std::map<long long, std::string>* stamps = nullptr;
        LinkTable* links = nullptr;
        Expectation* expected = nullptr;
    };
    std::vector<TableState> state(tables.size());
    const auto stateOf = [&](std::size_t index) -> TableState& {
        TableState& table = state[index];
        if (table.stamps == nullptr) {
            table.stamps = &m_stamps[tables[index]];
            table.links = &keys.Load(tables[index]);
            table.expected = &connection.expected[tables[index]];
        }
        return table;
    };
    // Chunks start at multiples of kChunk: with from 620 and end 1100 they cover 620-749, 750-999
    // and 1000-1099, the same chunks for every station past 500.
    for (std::size_t chunk = from / kChunk * kChunk; chunk < end; chunk += kChunk) {
        std::map<std::size_t, std::vector<std::pair<long long, long long>>> pushes;  // by table
        std::map<std::size_t, std::vector<std::uint32_t>> held;  // the station's stamps
        for (std::size_t number = std::max(chunk, from); number < std::min(end, chunk + kChunk); ++number) {
            const Change& change = m_changes[number - m_changesBase];
            // A superseded change has a later change of the same row further on, which is handled
            // there.
            if (change.superseded || number < seen[change.table])
                continue;
            TableState& table = stateOf(change.table);
            const auto current = table.stamps->find(change.key);
            // No centre row, or one still awaited from a station: nothing to push.
            if (current == table.stamps->end() || current->second.empty())
                continue;
            const LinkTable::Entry* link = keys.LinkOf(tables[change.table], *table.links, change.key);
            if (link == nullptr) {
                complete = false;  // a row new to the station: it gets a key from its report
                *table.expected = Expectation{};
                continue;
            }
            // What the station holds: what it was pushed since it last reported, else the
            // stamp it last agreed on.
            const std::uint32_t* pushed = table.expected->pushed.Find(link->stationKey);
            const std::uint32_t holds = pushed != nullptr ? *pushed : link->agreed;
            // The station already holds the centre's version.
            if (m_stampPool.Text(holds) == current->second)
                continue;
            pushes[change.table].emplace_back(change.key, link->stationKey);
            // Kept parallel to the pushes, for the digest update below.
            held[change.table].push_back(holds);
        }
        for (const auto& [index, list] : pushes) {
            const std::string& table = tables[index];
            std::vector<std::pair<long long, std::uint32_t>> sent;
            EmitPushes(id, table, list, keys, connection.station, out, &sent);
            Expectation& expected = *stateOf(index).expected;
            // EmitPushes leaves out rows that cannot be prepared or translated and rows of frames
            // that could not be encoded; any gap clears the table's expectation.
            if (sent.size() != list.size()) {
                complete = false;  // references the station cannot resolve yet
                expected = Expectation{};
                continue;
            }
            // An invalid expectation is not compared, so there is nothing to keep up.
            if (!expected.valid)
                continue;
            for (std::size_t i = 0; i < sent.size(); ++i)
                expected.digest += RowDigest(sent[i].first, sent[i].second) - RowDigest(sent[i].first, held[index][i]);
            expected.pushed.Merge(std::move(sent));
        }
    }
    return complete;
}

// Each row has one live change: an earlier change of it still held is marked superseded.
// m_lastChange holds one past the table's latest change number.
void SyncServerCore::RecordChange(const std::string& table, long long serverKey) {
    const std::vector<std::string>& tables = syncdata::Tables();
    const std::size_t index = std::size_t(std::find(tables.begin(), tables.end(), table) - tables.begin());
    const std::size_t number = m_changesBase + m_changes.size();
    const auto previous = m_changeIndex.find({index, serverKey});
    if (previous != m_changeIndex.end()) {
        if (previous->second >= m_changesBase)
            m_changes[previous->second - m_changesBase].superseded = true;
        previous->second = number;
    } else {
        m_changeIndex.emplace(std::make_pair(index, serverKey), number);
    }
    m_changes.push_back({index, serverKey, false});
    m_lastChange[index] = number + 1;
}

// Only connections with a station count; without any, all changes are forgotten.
void SyncServerCore::ForgetChanges() {
    std::size_t oldest = m_changesBase + m_changes.size();
    for (const auto& entry : m_connections)
        if (!entry.second.station.empty())
            for (const std::size_t seen : entry.second.seen)
                oldest = std::min(oldest, seen);
    if (oldest <= m_changesBase)
        return;
    // Changes every logged-in connection has seen in every table go; positions stay valid because
    // m_changesBase moves by the same count.
    m_changes.erase(m_changes.begin(), m_changes.begin() + std::ptrdiff_t(oldest - m_changesBase));
    m_changesBase = oldest;
    for (auto it = m_changeIndex.begin(); it != m_changeIndex.end();)
        it = it->second < oldest ? m_changeIndex.erase(it) : std::next(it);
}

std::uint64_t SyncServerCore::RowDigest(long long key, std::string_view upd) const {
    // The key's eight bytes, then the stamp; in place for stamps of usual length.
    unsigned char shortText[96];
    std::string longText;
    unsigned char* text = shortText;
    const std::size_t size = 8 + upd.size();
    if (size > sizeof shortText) {
        longText.resize(size);
        text = reinterpret_cast<unsigned char*>(longText.data());
    }
    for (int i = 0; i < 8; ++i)
        text[i] = static_cast<unsigned char>(static_cast<unsigned long long>(key) >> (8 * i));
    if (!upd.empty())
        std::memcpy(text + 8, upd.data(), upd.size());
    unsigned char digest[crypto_shorthash_BYTES];
    // crypto_shorthash is keyed SipHash; its eight bytes are read most significant first.
    crypto_shorthash(digest, text, size, m_digestKey);
    std::uint64_t value = 0;
    for (const unsigned char byte : digest)
        value = value << 8 | byte;
    return value;
}

// While NotifyOnline prepares, many stations get the same rows, so each (key, stamp) digest is
// computed once per call.
std::uint64_t SyncServerCore::RowDigest(long long key, std::uint32_t stamp) {
    if (!m_preparing)
        return RowDigest(key, m_stampPool.Text(stamp));
    const auto found = m_preparedDigests.find({key, stamp});
    if (found != m_preparedDigests.end())
        return found->second;
    const std::uint64_t digest = RowDigest(key, m_stampPool.Text(stamp));
    m_preparedDigests.emplace(std::make_pair(key, stamp), digest);
    return digest;
}

std::uint64_t SyncServerCore::ReportDigest(const Report& report) const {
    // A sum: the same rows give the same digest in any order, and the digest of a report
    // after pushes follows from the one before.
    std::uint64_t sum = 0;
    // Duplicate keys count once per appearance; the sum wraps modulo 2^64.
    for (const auto& [key, upd] : report.rows)
        sum += RowDigest(key, upd);
    return sum;
}

namespace {
// The "keys_"/"upds_" pair of a table; false when the station did not send both or
// they do not pair up (a row without stamp), so that the table is left for next time.
// The pieces of a ";"-separated list, as text::Split makes them (an empty list has none),
// without copying them.
std::vector<std::string_view> Pieces(const std::string& text) {
    std::vector<std::string_view> pieces;
    if (text.empty())
        return pieces;
    const std::string_view all(text);
    // "1;2;" gives "1", "2" and an empty last piece; "7" gives just "7".
    for (std::size_t start = 0;;) {
        const std::size_t end = all.find(';', start);
        if (end == std::string_view::npos) {
            pieces.push_back(all.substr(start));
            return pieces;
        }
        pieces.push_back(all.substr(start, end - start));
        start = end + 1;
    }
}

// Keys and stamps pair by position; a key piece that does not parse is dropped with its stamp, and
// the other rows stay.
bool ReadReport(const Row& header, const std::string& table,
                std::vector<std::pair<long long, std::string_view>>& rows) {
    const auto keys = header.find("keys_" + table);
    const auto upds = header.find("upds_" + table);
    if (keys == header.end() || upds == header.end())
        return false;
    const std::vector<std::string_view> keyTexts = Pieces(keys->second);
    const std::vector<std::string_view> updTexts = Pieces(upds->second);
    if (keyTexts.size() != updTexts.size())
        return false;
    rows.reserve(keyTexts.size());
    for (std::size_t i = 0; i < keyTexts.size(); ++i) {
        long long key = 0;
        if (ParseKey(keyTexts[i], key))
            rows.emplace_back(key, updTexts[i]);
    }
    return true;
}
}  // namespace

// Plans each table of the report in turn: a table that cannot be read is left for next time, and a
// table matching its expectation only confirms what was pushed; every other table is planned and
// sent, and the next report's digest is predicted.
void SyncServerCore::OnKeys(int id, Connection& connection, const Row& header, std::vector<Outgoing>& out) {
    connection.asked = false;
    connection.changed = false;
    StationKeys keys{m_store, connection.station, m_links[connection.station], m_stampPool, {}};
    Plan plan;
    std::map<std::string, Report> planned;
    std::map<std::string, std::uint64_t> digests;
    std::map<std::string, std::vector<PushedStamps::Entry>> carried;
    std::size_t unchanged = 0;
    const std::vector<std::string>& tables = syncdata::Tables();
    const std::size_t end = m_changesBase + m_changes.size();
    for (std::size_t index = 0; index < tables.size(); ++index) {
        const std::string& table = tables[index];
        Report report;
        Expectation& expected = connection.expected[table];
        if (!ReadReport(header, table, report.rows)) {
            // Its `seen` position is not advanced, so the table's changes still reach the station
            // with the next wave.
            expected = Expectation{};
            m_log << "station \"" << Printable(connection.station) << "\": the keys of " << table
                  << " do not pair with their stamps; left for the next report\n";
            continue;
        }
        const std::uint64_t digest = ReportDigest(report);
        // The station holds exactly what it held and was sent: planning would find nothing
        // to do but push what the centre changed since, which NotifyOnline pushes.
        if (expected.valid && expected.digest == digest && expected.awaited.empty()) {
            if (table != kSession) {
                LinkTable& links = keys.Load(table);
                // Matching the expectation means the station stored every row pushed since its
                // last report, so those stamps become the agreed ones.
                for (const auto& [stationKey, stamp] : expected.pushed)
                    if (LinkTable::Entry* link = links.Find(stationKey))
                        keys.Agree(*link, stamp);
            }
            expected.pushed.Clear();
            expected.carried.Clear();
            expected.carriedReports = 0;
            ++unchanged;
            continue;
        }
        // Rows pushed since the last report, unless carried over too often already.
        PushedStamps inFlight;
        std::vector<PushedStamps::Entry> flying;
        const int carriedReports = expected.carriedReports;
        for (const PushedStamps::Entry& entry : expected.pushed) {
            const std::uint32_t* before = expected.carried.Find(entry.first);
            // A pushed row leaves the in-flight set only if it was carried with the same stamp
            // last time and the table has been carried kCarriedReports times; PlanTable then
            // pushes it again rather than carrying it once more.
            if (before == nullptr || *before != entry.second || carriedReports < kCarriedReports)
                flying.push_back(entry);
        }
        inFlight.Merge(std::move(flying));
        expected = Expectation{};
        // Kept across the reset, so repeated carrying is still counted.
        expected.carriedReports = carriedReports;
        if (table == kSession)
            PlanSessions(connection.station, report, plan);
        else
            PlanTable(connection.station, table, report, keys, plan, inFlight, carried[table]);
        // A plan covers every change of the table, so its `seen` moves to the end.
        connection.seen[index] = end;  // a plan pushes everything the station lacks
        digests[table] = digest;
        planned[table] = std::move(report);
    }
    bool unheard = false;  // changes of tables not planned
    // Any table whose latest change lies past this connection's position.
    for (const auto& [index, last] : m_lastChange)
        unheard = unheard || last > connection.seen[index];
    std::size_t pushes = 0, requests = 0;
    for (const auto& entry : plan.pushes)
        pushes += entry.second.size();
    for (const auto& entry : plan.requests)
        requests += entry.second.size();
    m_log << "station \"" << Printable(connection.station) << "\": keys; pushing " << pushes
          << " rows, asking for " << requests;
    if (unchanged != 0)
        m_log << " (" << unchanged << " tables as expected)";
    m_log << "\n";
    Sent sent;
    EmitPlan(id, connection.station, keys, plan, out, &sent);
    // What the station will report next if it stores what was pushed (what it was asked
    // for does not change there).
    for (auto& [table, report] : planned) {
        Expectation& expected = connection.expected[table];
        const auto requested = plan.requests.find(table);
        if (requested != plan.requests.end())
            expected.awaited.insert(requested->second.begin(), requested->second.end());
        expected.valid = true;
        expected.digest = digests[table];
        const auto onTheirWay = carried.find(table);
        if (onTheirWay != carried.end() && !onTheirWay->second.empty()) {
            expected.pushed.Merge(onTheirWay->second);
            expected.carried.Merge(onTheirWay->second);
            ++expected.carriedReports;
        } else {
            expected.carriedReports = 0;
        }
        const auto pushed = sent.find(table);
        if (pushed != sent.end())
            expected.pushed.Merge(pushed->second);
        // The prediction: the reported digest plus each expected row's new stamp, minus the stamps
        // the report had for those keys. With report {(1,A), (2,B)}, push 2→C and new row 3→D: h1A
        // + h2B + h2C + h3D − h2B.
        for (const auto& [stationKey, stamp] : expected.pushed)
            expected.digest += RowDigest(stationKey, m_stampPool.Text(stamp));
        for (const auto& [stationKey, upd] : report.rows)
            if (expected.pushed.Has(stationKey))
                expected.digest -= RowDigest(stationKey, upd);
    }
    // Changes of the tables not planned reach the station as they reach every station
    // online (NotifyOnline), with the next wave: pushed at once, they would bring another
    // report for each station whose report came in meanwhile.
    connection.reported = true;
    // Only changes of tables not planned remain for NotifyOnline.
    connection.changed = unheard;
    // What was pushed brings another report; until it comes, news for the station waits
    // (a report made between two pushes would not be the one expected).
    connection.asked = std::any_of(sent.begin(), sent.end(), [](const auto& entry) { return !entry.second.empty(); });
}

// Plans one table: each reported row is agreed, requested, carried or pushed; rows the station no
// longer reports are pushed back; and centre rows it lacks get station keys and are pushed.
void SyncServerCore::PlanTable(const std::string& station, const std::string& table,
                               const Report& report, StationKeys& keys, Plan& plan, const PushedStamps& inFlight,
                               std::vector<PushedStamps::Entry>& carried) {
    std::map<long long, std::string>& current = m_stamps[table];
    LinkTable& links = keys.Load(table);
    std::vector<long long> reported;
    // Starting at 0 keeps negative keys from lowering the key guard below.
    long long maxReported = 0;
    for (const auto& row : report.rows) {
        reported.push_back(row.first);
        maxReported = std::max(maxReported, row.first);
    }
    std::sort(reported.begin(), reported.end());
    const auto isReported = [&reported](long long key) {
        return std::binary_search(reported.begin(), reported.end(), key);
    };
    auto& pushes = plan.pushes[table];
    auto& requests = plan.requests[table];
    // Stations report in key order, and mostly a row has the same key on both sides: each
    // look-up tries first where the previous one ended.
    std::size_t nextLink = 0;
    auto nextRow = current.begin();
    // Looks first just after the previous hit, the usual case when keys match in ascending order;
    // otherwise a normal find.
    const auto currentRow = [&current, &nextRow](long long serverKey) {
        const auto found = nextRow != current.end() && nextRow->first == serverKey ? nextRow : current.find(serverKey);
        nextRow = found == current.end() ? found : std::next(found);
        return found;
    };
    for (const auto& [stationKey, upd] : report.rows) {
        if (LinkTable::Entry* link = links.Find(stationKey, nextLink)) {
            const auto server = currentRow(link->serverKey);
            if (server == current.end() || server->second.empty()) {
                // Rows without a stamp at the centre are requested from the station.
                requests.push_back(stationKey);  // still on its way from this station
                continue;
            }
            if (upd == server->second) {
                keys.Agree(table, *link, upd);
                continue;
            }
            // A stamp the centre once held is an older copy (a restored backup, say), not
            // a change; only an unknown stamp is the station's own change.
            const bool changedHere = upd != keys.Agreed(*link) && !m_store.KnownStamp(table, link->serverKey, std::string(upd));
            if (changedHere) {
                requests.push_back(stationKey);
                continue;
            }
            // The report was made before the centre's row, pushed already, arrived.
            const std::uint32_t* flying = inFlight.Find(stationKey);
            if (flying != nullptr && m_stampPool.Text(*flying) == server->second) {
                // Neither pushed nor requested: recorded so the expectation counts the row as on
                // its way.
                carried.emplace_back(stationKey, *flying);
                continue;
            }
            pushes.emplace_back(link->serverKey, stationKey);
            continue;
        }
        // A key this station never had linked: the centre's row with the same key if the
        // stamp shows it is one of its versions (every station starts from the same
        // supplied base), otherwise a row of the station's own, which gets a new key at
        // the centre when the key is taken there.
        const auto same = current.find(stationKey);
        // The row must also not be linked already under another station key, since a centre key
        // links to one station key at most.
        if (same != current.end() && !same->second.empty() && !keys.ServerLinked(table, stationKey) &&
            (upd == same->second || m_store.KnownStamp(table, stationKey, std::string(upd)))) {
            keys.Link(table, {stationKey, stationKey, std::string(upd)});
            // An older version gets the current one pushed.
            if (upd != same->second)
                pushes.emplace_back(stationKey, stationKey);
            continue;
        }
        // The same row still on its way from another station (stations of the supplied
        // base meeting a new centre at once): one row, asked of both, whichever comes first.
        if (same != current.end() && same->second.empty() && !keys.ServerLinked(table, stationKey)) {
            const auto transit = m_transit[table].find(stationKey);
            // Linked with no agreed stamp and requested here too, so the row is stored from
            // whichever station sends it first.
            if (transit != m_transit[table].end() && transit->second == upd) {
                keys.Link(table, {stationKey, stationKey, std::string()});
                requests.push_back(stationKey);
                continue;
            }
        }
        const long long serverKey =
            same == current.end() ? stationKey : (current.empty() ? 1 : current.rbegin()->first + 1);
        // An empty stamp marks the row as awaited; the transit stamp lets another station
        // reporting the same stamp under this key join it.
        current[serverKey] = std::string();
        m_transit[table][serverKey] = std::string(upd);
        m_store.WriteRow(table, serverKey, StoredRow{});
        // A cached row or prepared push of this key would describe the row the key had before.
        m_rows[table].erase(serverKey);
        m_prepared[table].erase(serverKey);
        keys.Link(table, {stationKey, serverKey, std::string()});
        requests.push_back(stationKey);
        m_log << "station \"" << Printable(station) << "\": new " << table << " row " << stationKey
              << " kept as " << serverKey << "\n";
    }
    // Rows the station lacks: those it no longer reports (a reinstalled station, a
    // restored backup) are given back, and the centre's rows it never had are added.
    auto reportedAt = reported.begin();
    // Station keys of both lists ascend, so each search starts where the last ended.
    for (const LinkTable::Entry& link : links.Entries()) {
        // Both in ascending order.
        reportedAt = std::lower_bound(reportedAt, reported.end(), link.stationKey);
        if (reportedAt != reported.end() && *reportedAt == link.stationKey)
            continue;
        const auto server = current.find(link.serverKey);
        if (server != current.end() && !server->second.empty())
            pushes.emplace_back(link.serverKey, link.stationKey);
    }
    const long long highestLinked = links.Entries().empty() ? 0 : links.Entries().back().stationKey;
    // Above both the guard past the highest reported key and every linked station key: with
    // maxReported 400 and highest linked 900, it is max(400 + kKeyGuard, 900) + 1.
    long long nextFree = std::max(maxReported + kKeyGuard, highestLinked) + 1;
    // Restarted because the loop below walks centre keys, a new ascending order.
    nextLink = 0;
    for (const auto& [serverKey, upd] : current) {
        if (upd.empty())
            continue;
        if (keys.LinkOf(table, links, serverKey, &nextLink) != nullptr)
            continue;
        long long stationKey = serverKey;
        const bool free = !isReported(serverKey) && !links.HasStation(serverKey);
        // Below the highest reported key the station never hands out a key again; far
        // enough above it, no row it creates meanwhile can take the key.
        if (!(free && (serverKey < maxReported || serverKey >= nextFree))) {
            while (links.HasStation(nextFree))
                ++nextFree;
            stationKey = nextFree;
        }
        nextFree = std::max(nextFree, stationKey + 1);
        keys.Link(table, {stationKey, serverKey, std::string()});
        pushes.emplace_back(serverKey, stationKey);
    }
}

// Sessions have no links and are never pushed: each reported session whose stamp the store lacks
// or differs from is requested.
void SyncServerCore::PlanSessions(const std::string& station, const Report& report, Plan& plan) {
    const std::map<long long, std::string> stored = m_store.SessionStamps(station);
    auto& requests = plan.requests[kSession];
    for (const auto& [key, upd] : report.rows) {
        const auto found = stored.find(key);
        if (found == stored.end() || found->second != upd)
            requests.push_back(key);
    }
}

// Cached per table in m_rows; a row the store lacks is not cached and gives null. Pointers stay
// valid because std::map nodes do not move.
const StoredRow* SyncServerCore::CachedRow(const std::string& table, long long key) {
    std::map<long long, StoredRow>& rows = m_rows[table];
    const auto found = rows.find(key);
    if (found != rows.end())
        return &found->second;
    StoredRow row;
    if (!m_store.ReadRow(table, key, row))
        return nullptr;
    return &rows.emplace(key, std::move(row)).first->second;
}

// Null when the codec gives no bytes; EmitPushes logs that as rows too large for one frame.
Frame SyncServerCore::Encode(const Row& header, const Rows& rows) const {
    std::vector<unsigned char> frame = m_codec.Encode(header, rows);
    if (frame.empty())
        return nullptr;
    return std::make_shared<const std::vector<unsigned char>>(std::move(frame));
}

void SyncServerCore::EmitPlan(int id, const std::string& station, StationKeys& keys, const Plan& plan,
                              std::vector<Outgoing>& out, Sent* sent) {
    // Requests first: the station answers them at once, while what is pushed makes it
    // report a moment later; so its answers come before that report, which then finds
    // nothing awaited.
    for (const std::string& table : syncdata::Tables()) {
        const auto requests = plan.requests.find(table);
        if (requests == plan.requests.end())
            continue;
        // Documents and pictures make rows large: fewer of them per request.
        const std::size_t perRequest = table == kBook ? 1 : table == "question" ? 100 : kBatchRows;
        const std::vector<long long>& list = requests->second;
        for (std::size_t start = 0; start < list.size(); start += perRequest) {
            std::string text;
            for (std::size_t i = start; i < std::min(list.size(), start + perRequest); ++i)
                text += std::to_string(list[i]) + ";";
            out.push_back({id, Encode({{"target", "get_entity"}, {"tname", table}, {"keys", text}}, {})});
        }
    }
    for (const std::string& table : syncdata::Tables()) {
        const auto pushes = plan.pushes.find(table);
        if (pushes != plan.pushes.end() && !pushes->second.empty())
            EmitPushes(id, table, pushes->second, keys, station, out, sent == nullptr ? nullptr : &(*sent)[table]);
    }
}

// Memoizes per table and centre key what a push needs regardless of station: the row, its stamp
// id, its key fields, the references it names and their translation under unchanged keys. A row
// without a stored version is memoized as null too; entries are erased when the row changes.
const SyncServerCore::PreparedPush* SyncServerCore::Prepare(const std::string& table, long long serverKey,
                                                           std::unordered_map<long long, PreparedPush>& prepared) {
    const auto found = prepared.find(serverKey);
    if (found != prepared.end())
        return found->second.stored == nullptr ? nullptr : &found->second;
    PreparedPush& push = prepared[serverKey];
    const std::map<long long, std::string>& current = m_stamps[table];
    const auto upd = current.find(serverKey);
    // Rows the centre lacks or still awaits cannot be pushed.
    push.stored = upd == current.end() || upd->second.empty() ? nullptr : CachedRow(table, serverKey);
    if (push.stored == nullptr)
        return nullptr;
    push.stamp = m_stampPool.Intern(push.stored->upd);
    for (const std::string& name : KeyFields(table)) {
        const auto field = push.stored->fields.find(name);
        if (field != push.stored->fields.end())
            push.keyFields.insert(*field);
    }
    push.translated = push.keyFields;
    const std::vector<std::string>& tables = syncdata::Tables();
    // Keeps every key as it is while recording each reference (target table's position, key), so
    // `translated` is the row as a station with the centre's keys receives it.
    const KeyMapper same = [&](const std::string& target, long long key) -> std::optional<long long> {
        push.references.emplace_back(std::size_t(std::find(tables.begin(), tables.end(), target) - tables.begin()), key);
        return key;
    };
    push.plain = TranslateReferences(table, push.translated, serverKey, same);
    push.document = push.stored->document;
    ApplyBookRules(table, push.translated, push.document);
    // Counted from the stored fields, not the translated ones.
    push.size = FieldsSize(push.stored->fields);
    push.piece = BatchPiece(serverKey, push.stored->upd, push.translated, push.document);
    return &push;
}

// Keeps a book row's file name and document consistent: no name without a document, no document
// without a name.
void SyncServerCore::ApplyBookRules(const std::string& table, Row& keyFields, std::string& document) {
    // Without its document a book row must not name a file: the station would empty it.
    if (table == kBook && document.empty())
        keyFields.erase("file");
    if (table == kBook && Field(keyFields, "file").empty())
        document.clear();
}

std::string SyncServerCore::BatchPiece(long long stationKey, const std::string& upd, const Row& keyFields,
                                       const std::string& document) {
    // Everything that can differ between two stations' copies of a centre row, headed by a newline
    // so pieces join into one batch identity.
    return '\n' + std::to_string(stationKey) + ' ' + upd + ' ' + IdentityText(keyFields) + ' ' + document;
}

// Groups the pushes of one table into set_entity frames of bounded size and row count, taking
// frames from m_frames when another station already got the same batch, and records in `sent` the
// station key and stamp of each row in a frame that went out.
void SyncServerCore::EmitPushes(int id, const std::string& table,
                                const std::vector<std::pair<long long, long long>>& pushes,
                                StationKeys& keys, const std::string& station,
                                std::vector<Outgoing>& out,
                                std::vector<std::pair<long long, std::uint32_t>>* sent) {
    const KeyMapper toStation = [&keys](const std::string& target, long long key) -> std::optional<long long> {
        return keys.StationKeyOf(target, key);
    };
    std::unordered_map<long long, PreparedPush>& prepared = m_prepared[table];
    const std::vector<std::string>& tables = syncdata::Tables();
    std::vector<LinkTable*> links(tables.size(), nullptr);
    // A row of a batch: what makes it differ between stations (its keys, its references
    // and its file name as the station knows them) beside the centre's row. Mostly the
    // station knows the row and what it refers to under the centre's keys, and receives
    // it as prepared; otherwise its own translation is kept in `own`.
    struct Own {
        Row keyFields;
        std::string document, piece;
    };
    struct Item {
        const PreparedPush* push;
        long long stationKey;
        const Row* keyFields;
        const std::string* document;
        const std::string* piece;
    };
    // A deque keeps its elements in place as more are appended, so the pointers in `batch` stay
    // valid.
    std::deque<Own> own;
    std::vector<Item> batch;
    std::size_t batchBytes = 0;
    const auto flush = [&]() {
        if (batch.empty())
            return;
        // The centre's row is fixed by its key and stamp, so the batch is known by those
        // and the fields that follow the station's keys.
        std::string identity = table;
        for (const Item& item : batch)
            identity += *item.piece;
        identity = Digest(identity);
        Frame frame = m_frames.Find(identity);
        if (frame == nullptr) {
            Rows rows;
            for (const Item& item : batch) {
                // The centre's fields with the key fields swapped for the station's, the station
                // key as "key" and the centre's stamp.
                Row row = item.push->stored->fields;
                for (const std::string& name : KeyFields(table))
                    row.erase(name);
                for (const auto& field : *item.keyFields)
                    row[field.first] = field.second;
                row["key"] = std::to_string(item.stationKey);
                row["upd"] = item.push->stored->upd;
                std::string bytes;
                // A document that cannot be loaded is left out, and the row goes without
                // "file_content".
                if (!item.document->empty() && m_store.LoadDocument(*item.document, bytes))
                    row["file_content"] = text::HexEncode(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                          bytes.size());
                rows.push_back(std::move(row));
            }
            frame = Encode({{"target", "set_entity"}, {"tname", table}}, rows);
            if (frame == nullptr)
                m_log << "station \"" << Printable(station) << "\": " << table
                      << " rows too large for one frame, not sent\n";
            // A null frame is not kept, so a batch too large is encoded again each time it comes
            // up.
            m_frames.Keep(identity, frame);
        }
        if (frame != nullptr) {
            out.push_back({id, frame});
            if (sent != nullptr)
                for (const Item& item : batch)
                    sent->emplace_back(item.stationKey, item.push->stamp);
        }
        batch.clear();
        own.clear();
        batchBytes = 0;
    };
    for (const auto& [serverKey, stationKey] : pushes) {
        const PreparedPush* push = Prepare(table, serverKey, prepared);
        if (push == nullptr)
            continue;
        // The prepared copy fits when the station uses the centre's key for the row and for every
        // row it refers to.
        const bool same = push->plain && stationKey == serverKey &&
                          std::all_of(push->references.begin(), push->references.end(), [&](const auto& reference) {
                              LinkTable*& table = links[reference.first];
                              if (table == nullptr)
                                  table = &keys.Load(tables[reference.first]);
                              const LinkTable::Entry* link = table->Find(reference.second);
                              return link != nullptr && link->serverKey == reference.second;
                          });
        std::optional<Own> mine;
        if (!same) {
            mine = Own{push->keyFields, push->stored->document, {}};
            // A row whose references the station cannot resolve yet waits for the next report.
            if (!TranslateReferences(table, mine->keyFields, stationKey, toStation))
                continue;
            ApplyBookRules(table, mine->keyFields, mine->document);
            mine->piece = BatchPiece(stationKey, push->stored->upd, mine->keyFields, mine->document);
        }
        // A full batch leaves first (and lets go of the translations made for it).
        if (!batch.empty() && (table == kBook || batch.size() >= kBatchRows || batchBytes + push->size > kBatchBytes))
            flush();
        Item item{push, stationKey, &push->translated, &push->document, &push->piece};
        if (mine) {
            own.push_back(std::move(*mine));
            item.keyFields = &own.back().keyFields;
            item.document = &own.back().document;
            item.piece = &own.back().piece;
        }
        batch.push_back(item);
        batchBytes += push->size;
    }
    flush();
}

// Stores rows a station sent; a table outside the sync set is ignored, and sessions are stored on
// their own.
void SyncServerCore::OnSetEntity(int id, Connection& connection, const Row& header, const Rows& rows,
                                 std::vector<Outgoing>& out) {
    const std::string table = Field(header, "tname");
    if (!syncdata::IsSyncTable(table))
        return;
    if (table == kSession) {
        StoreSessions(connection.station, rows, connection.expected[table].awaited);
        return;
    }
    Plan plan;
    bool changed = false;
    StationKeys keys{m_store, connection.station, m_links[connection.station], m_stampPool, {}};
    const std::vector<std::string>& tables = syncdata::Tables();
    const std::size_t index = std::size_t(std::find(tables.begin(), tables.end(), table) - tables.begin());
    // Taken before storing: only a connection that had heard the table's every change may skip the
    // changes it now causes itself.
    const std::size_t heardAll = m_lastChange[index];
    StoreContent(connection.station, table, rows, keys, plan, changed, connection.expected[table].awaited);
    // The changes just recorded are this station's rows as it holds them: no news to it.
    std::size_t& seen = connection.seen[index];
    if (seen >= heardAll)
        seen = m_changesBase + m_changes.size();
    // The plan holds only pushes of rows whose conflict the station lost.
    EmitPlan(id, connection.station, keys, plan, out);
    if (changed)
        for (auto& [otherId, other] : m_connections)
            if (otherId != id && !other.station.empty())
                other.changed = true;
}

// Stores each linked row the station sent under its centre key, with references turned into centre
// keys, and keeps every cache and the change list in step.
void SyncServerCore::StoreContent(const std::string& station, const std::string& table, const Rows& rows,
                                  StationKeys& keys, Plan& plan, bool& changed, std::set<long long>& awaited) {
    const KeyMapper toServer = [&keys](const std::string& target, long long key) -> std::optional<long long> {
        const LinkTable::Entry* found = keys.Load(target).Find(key);
        if (found == nullptr)
            return std::nullopt;
        return found->serverKey;
    };
    std::map<long long, std::string>& current = m_stamps[table];
    LinkTable& links = keys.Load(table);
    std::size_t stored = 0;
    for (const Row& row : rows) {
        long long stationKey = 0;
        const std::string upd = Field(row, "upd");
        // Rows without a key that parses or without a stamp are skipped.
        if (!ParseKey(Field(row, "key"), stationKey) || upd.empty())
            continue;
        LinkTable::Entry* linked = links.Find(stationKey);
        if (linked == nullptr)
            continue;  // not asked for: its key was never reported
        LinkTable::Entry& link = *linked;
        const long long serverKey = link.serverKey;
        // A copy, since `current` changes below; a centre key not yet in the map enters it with an
        // empty stamp.
        const std::string held = current[serverKey];
        if (upd == held) {
            keys.Agree(table, link, upd);
            awaited.erase(stationKey);
            continue;
        }
        // A stamp the centre once held for a row it still has is an older copy and is ignored.
        if (!held.empty() && m_store.KnownStamp(table, serverKey, upd))
            continue;  // an older copy; the next report brings the station up to date
        StoredRow incoming;
        incoming.upd = upd;
        incoming.fields = row;
        incoming.fields.erase("key");
        incoming.fields.erase("upd");
        incoming.fields.erase("file_content");
        TranslateReferences(table, incoming.fields, serverKey, toServer);
        StoredRow server;
        const bool exists = m_store.ReadRow(table, serverKey, server);
        if (!held.empty() && held != keys.Agreed(link)) {
            // Changed on both sides since they last agreed: the later stamp wins, and
            // both versions are kept in the conflict log.
            const bool stationWins = upd > held;
            Conflict conflict{station, table, serverKey, stationWins ? "station" : "server",
                              held, server.fields, upd, incoming.fields};
            m_store.RecordConflict(conflict);
            m_log << "conflict: " << table << " row " << serverKey << " changed at the centre (" << held
                  << ") and at station \"" << Printable(station) << "\" as " << stationKey << " ("
                  << Printable(upd) << "); kept the " << conflict.kept << "'s version\n";
            // The centre's version goes back to the station, and the row is no longer awaited.
            if (!stationWins) {
                plan.pushes[table].emplace_back(serverKey, stationKey);
                awaited.erase(stationKey);
                continue;
            }
        }
        if (table == kBook) {
            const std::string hex = Field(row, "file_content");
            // Without a usable "file_content", an existing row keeps its stored document; a new
            // row gets none.
            if (row.count("file_content") != 0 && IsHexText(hex)) {
                std::string bytes(hex.size() / 2, '\0');
                text::HexDecode(hex, reinterpret_cast<unsigned char*>(bytes.data()));
                incoming.document = m_store.SaveDocument(serverKey, bytes);
            } else if (exists) {
                incoming.document = server.document;  // the station could not read its file
            }
        }
        m_store.WriteRow(table, serverKey, incoming);
        m_rows[table][serverKey] = incoming;
        m_prepared[table].erase(serverKey);
        // The new stamp makes the row pushable again, and the transit stamp goes, since the row is
        // no longer on its way.
        current[serverKey] = upd;
        m_transit[table].erase(serverKey);
        keys.Agree(table, link, upd);
        RecordChange(table, serverKey);
        awaited.erase(stationKey);
        changed = true;
        ++stored;
    }
    m_log << "station \"" << Printable(station) << "\": stored " << stored << " of " << rows.size()
          << " " << table << " rows\n";
}

// Stores each session with its station, keeping "upd" among the fields; a session is stored
// whether or not it was requested.
void SyncServerCore::StoreSessions(const std::string& station, const Rows& rows, std::set<long long>& awaited) {
    std::size_t stored = 0;
    for (const Row& row : rows) {
        StoredSession session;
        session.station = station;
        if (!ParseKey(Field(row, "key"), session.key) || Field(row, "upd").empty())
            continue;
        session.fields = row;
        session.fields.erase("key");
        m_store.WriteSession(session);
        awaited.erase(session.key);
        ++stored;
    }
    m_log << "station \"" << Printable(station) << "\": stored " << stored << " of " << rows.size()
          << " sessions\n";
}

}  // namespace tarvilserver
