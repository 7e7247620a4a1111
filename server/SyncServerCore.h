// The synchronisation server without its sockets: it checks each message's station and
// password, answers "keys" with the rows to push ("set_entity") and to fetch
// ("get_entity"), stores what stations send, and pushes changes to the stations online
// ("set_entity"). The policy is described in server/README.md.
#pragma once

#include "FailureThrottle.h"
#include "SyncStore.h"
#include "engine/Row.h"
#include "engine/MessageCodec.h"

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tarvilserver {

struct StationAccount {
    std::string name;          // the station's "auth_name"
    std::string passwordHash;  // Argon2id string
};

using Frame = std::shared_ptr<const std::vector<unsigned char>>;

// A frame for a connection, or (frame null) the order to close it.
struct Outgoing {
    int connection = 0;
    Frame frame;
};

// Encoded frames by the identity of what they hold, so that a document or a batch that
// many stations receive alike is serialised and compressed once.
class FrameCache {
public:
    explicit FrameCache(std::size_t capacityBytes) : m_capacity(capacityBytes) {}
    Frame Find(const std::string& identity);
    void Keep(const std::string& identity, const Frame& frame);

private:
    std::size_t m_capacity;
    std::size_t m_size = 0;
    std::list<std::pair<std::string, Frame>> m_order;  // most recent first
    std::unordered_map<std::string, std::list<std::pair<std::string, Frame>>::iterator> m_index;
};

// One station's links of one table, by station key: kept compact, since the core holds
// them for every station online (thousands of rows each).
class LinkTable {
public:
    struct Entry {
        long long stationKey = 0;
        long long serverKey = 0;
        std::uint32_t agreed = 0;  // in the core's StampPool
        bool unsaved = false;      // `agreed` changed since the store last had it
    };
    Entry* Find(long long stationKey);
    // The same for keys looked up mostly in ascending order: `next` is where the previous
    // look-up ended, tried before searching.
    Entry* Find(long long stationKey, std::size_t& next);
    bool HasStation(long long stationKey) const;
    void Put(const Entry& entry);  // adds, or replaces the entry of the same station key
    // Replaces every entry at once (as read from the store), holding no spare capacity:
    // thousands of rows for each of a thousand stations.
    void Assign(std::vector<Entry> entries);
    const std::vector<Entry>& Entries() const { return m_entries; }
    std::vector<Entry>& MutableEntries() { return m_entries; }  // keys must stay as they are

private:
    std::vector<Entry> m_entries;  // sorted by station key
};

// Stamps by number: the same stamps stand in the links of many stations.
class StampPool {
public:
    std::uint32_t Intern(const std::string& stamp);  // 0 for the empty stamp
    // The same for the `position`-th stamp of a list that is read again and again in much
    // the same order (every station's links of a table): compared with the one found at
    // that position last time before it is looked up.
    std::uint32_t Intern(const std::string& stamp, std::size_t list, std::size_t position);
    const std::string& Text(std::uint32_t id) const;

private:
    std::vector<std::vector<std::uint32_t>> m_lastAt;  // by list and position
    std::unordered_map<std::string, std::uint32_t> m_ids;
    std::vector<std::string> m_texts;
};

// Station key -> stamp (in the StampPool) of the rows pushed to a station since its last
// report, as a sorted array: every station online holds one, with a row for every change
// the others made meanwhile.
class PushedStamps {
public:
    using Entry = std::pair<long long, std::uint32_t>;
    const std::uint32_t* Find(long long stationKey) const;
    bool Has(long long stationKey) const { return Find(stationKey) != nullptr; }
    // Adds the rows, or replaces the stamps of rows already held; the later of two
    // entries for one key wins.
    void Merge(std::vector<Entry> entries);
    void Clear() { std::vector<Entry>().swap(m_entries); }
    std::vector<Entry>::const_iterator begin() const { return m_entries.begin(); }
    std::vector<Entry>::const_iterator end() const { return m_entries.end(); }

private:
    std::vector<Entry> m_entries;  // sorted by station key, each key once
};

class SyncServerCore {
public:
    SyncServerCore(SyncStore& store, const std::vector<StationAccount>& stations, std::ostream& log,
                   const std::string& codecKey);
    // Saves what is kept of the stations online (see SaveLinks).
    ~SyncServerCore();

    // A new connection from `address`; 0 when the address is paused after failed logins
    // (the caller closes the connection unheard).
    int Open(const std::string& address);
    void Close(int connection);

    // One decoded message of a connection; what is to be sent, to it or to others.
    std::vector<Outgoing> Handle(int connection, const Row& header, const Rows& rows);

    // The changes made at the centre since the online stations last heard of it, pushed to
    // them ("set_entity"); "get_keys" to those that must report first (a row new to them).
    std::vector<Outgoing> NotifyOnline();
    // The same a few stations at a time, so that what was sent can leave and the server
    // can read between two slices: from connection `from` on, at most `limit` stations
    // are told, each station's messages handed to `each` as soon as they are made. The
    // connection to go on from, or 0 when every station has been told.
    int NotifyOnline(const std::function<void(const std::vector<Outgoing>&)>& each, int from, std::size_t limit);
    // Whether NotifyOnline has anyone to tell.
    bool HasNews() const;
    // Stations told of changes whose report has not come yet.
    std::size_t AwaitedReports() const;
    // Connections whose first report has not been handled yet, and stations whose answers
    // to "get_entity" are still to come: their changes are news for the others too.
    std::size_t UnsettledStations() const;

    // Largest number of rows or bytes of text in one pushed or requested batch.
    static constexpr std::size_t kBatchRows = 500;
    static constexpr std::size_t kBatchBytes = 8u << 20;
    // Keys pushed for rows new to a station stay this far above the keys it reported,
    // so that a row the station creates meanwhile cannot take the same key.
    static constexpr long long kKeyGuard = 16;
    // Reports in a row that may list rows on their way before those are pushed again.
    static constexpr int kCarriedReports = 3;
    // The links of stations that went offline stay in memory, up to this many in all (24
    // bytes each), so that a station that comes back need not read them in again.
    static constexpr std::size_t kKeptOfflineLinks = std::size_t(8) << 20;
    void KeepOfflineLinks(std::size_t entries) { m_keptOfflineLinks = entries; }

private:
    // What a station's next report of one table will list if it holds exactly what it was
    // sent: a report that matches needs no planning.
    struct Expectation {
        bool valid = false;
        std::uint64_t digest = 0;  // see ReportDigest
        // Rows pushed since the last report (station key -> stamp in the StampPool): the
        // station agrees on them once it reports them.
        PushedStamps pushed;
        // Rows of `pushed` that a report listed as they were before the push (it was made
        // while they were on their way): not pushed again, for up to kCarriedReports
        // reports in a row (a station whose reports queue up behind a busy server), then
        // pushed again.
        PushedStamps carried;
        int carriedReports = 0;
        // Rows asked for ("get_entity") and not yet received: until they are, a report is
        // planned in full (and asks again).
        std::set<long long> awaited;
    };
    struct Connection {
        std::string address;
        std::string station;   // empty until a message passed the check
        std::string password;  // the password that passed, compared on every message
        bool changed = false;  // the centre changed since this station last heard of it
        bool asked = false;    // pushed to or sent "get_keys", report not yet received
        // A report of the station was handled on this connection. Until then it hears
        // of no changes: the plan of its first report brings it everything.
        bool reported = false;
        // By table (in syncdata::Tables()): the number of the first change of the centre
        // (m_changes) that the station has not heard of.
        std::vector<std::size_t> seen;
        std::map<std::string, Expectation> expected;  // by table
    };
    struct Report;
    struct StationKeys;
    struct Plan;

    bool Authenticate(Connection& connection, const Row& header);
    void OnKeys(int id, Connection& connection, const Row& header, std::vector<Outgoing>& out);
    void OnSetEntity(int id, Connection& connection, const Row& header, const Rows& rows,
                     std::vector<Outgoing>& out);
    // `inFlight`: rows pushed to the station that it may not have stored yet; those the
    // report lists as before are not pushed again but go to `carried`.
    void PlanTable(const std::string& station, const std::string& table, const Report& report,
                   StationKeys& keys, Plan& plan, const PushedStamps& inFlight,
                   std::vector<PushedStamps::Entry>& carried);
    void PlanSessions(const std::string& station, const Report& report, Plan& plan);
    // `awaited` loses the station keys of the rows handled.
    void StoreContent(const std::string& station, const std::string& table, const Rows& rows,
                      StationKeys& keys, Plan& plan, bool& changed, std::set<long long>& awaited);
    void StoreSessions(const std::string& station, const Rows& rows, std::set<long long>& awaited);
    using Sent = std::map<std::string, std::vector<std::pair<long long, std::uint32_t>>>;
    void EmitPlan(int id, const std::string& station, StationKeys& keys, const Plan& plan,
                  std::vector<Outgoing>& out, Sent* sent = nullptr);
    // Pushes rows (server key, station key); `sent` gets the station key and stamp of each
    // row that went out.
    void EmitPushes(int id, const std::string& table, const std::vector<std::pair<long long, long long>>& pushes,
                    StationKeys& keys, const std::string& station, std::vector<Outgoing>& out,
                    std::vector<std::pair<long long, std::uint32_t>>* sent = nullptr);
    // A centre row as a station receives it that knows it and what it refers to under the
    // centre's keys (most stations, for most rows).
    struct PreparedPush {
        const StoredRow* stored = nullptr;  // null: nothing to push
        std::uint32_t stamp = 0;            // in the StampPool
        Row keyFields;                      // the references as the centre keeps them
        Row translated;                     // ... and as such a station receives them
        std::string document;
        bool plain = false;  // every reference could be translated so
        std::vector<std::pair<std::size_t, long long>> references;  // (table in syncdata::Tables(), key)
        std::size_t size = 0;
        std::string piece;  // its part of a batch's identity
    };
    const PreparedPush* Prepare(const std::string& table, long long serverKey,
                                std::unordered_map<long long, PreparedPush>& prepared);
    static void ApplyBookRules(const std::string& table, Row& keyFields, std::string& document);
    static std::string BatchPiece(long long stationKey, const std::string& upd, const Row& keyFields,
                                  const std::string& document);
    // The changes of the centre that a station has not heard of, pushed to it; false when
    // it must report first.
    bool PushNews(int id, Connection& connection, std::vector<Outgoing>& out);
    // An order-free digest of a report's rows (key and stamp), keyed with a secret of this
    // server so that a station cannot make a different report look the same.
    std::uint64_t RowDigest(long long key, std::string_view upd) const;
    // The same for a stamp of the pool; while a wave is made, each is worked out once for
    // all its stations.
    std::uint64_t RowDigest(long long key, std::uint32_t stamp);
    std::uint64_t ReportDigest(const Report& report) const;
    void RecordChange(const std::string& table, long long serverKey);
    // Drops the changes that every station online has heard of.
    void ForgetChanges();
    Frame Encode(const Row& header, const Rows& rows) const;
    // The centre's row as stored, kept in memory once read: many stations receive it.
    const StoredRow* CachedRow(const std::string& table, long long key);
    // Writes a station's agreed stamps that changed while it was online; they are kept in
    // memory meanwhile (every station agrees on every row another changes, and a lost
    // one only makes a later change of both sides count as a conflict).
    void SaveLinks(const std::string& station);
    // The station is online again (its links, if kept, are no longer offline), or went
    // offline (its links are kept while they fit).
    void LinksOnline(const std::string& station);
    void LinksOffline(const std::string& station);

    SyncStore& m_store;
    std::map<std::string, std::string> m_passwords;  // station -> Argon2id string
    std::string m_decoyHash;  // verified for unknown names, so that they take as long
    std::ostream& m_log;
    MessageCodec m_codec;
    FailureThrottle m_throttle;
    FrameCache m_frames;
    std::map<int, Connection> m_connections;
    int m_nextId = 1;
    // The current stamp of every content row of the centre, by table and key.
    std::map<std::string, std::map<long long, std::string>> m_stamps;
    // Rows reserved for a station's row still on its way: the stamp it reported.
    std::map<std::string, std::map<long long, std::string>> m_transit;
    std::map<std::string, std::map<long long, StoredRow>> m_rows;  // see CachedRow
    // Content rows changed at the centre (table, centre key), in order; the first entry is
    // change number m_changesBase. Kept until every station online has heard of them.
    struct Change {
        std::size_t table = 0;  // in syncdata::Tables()
        long long key = 0;
        bool superseded = false;  // the same row changed again later
    };
    std::vector<Change> m_changes;
    std::size_t m_changesBase = 0;
    std::map<std::pair<std::size_t, long long>, std::size_t> m_changeIndex;  // latest change of a row
    std::map<std::size_t, std::size_t> m_lastChange;  // by table: number of its latest change + 1
    unsigned char m_digestKey[16] = {};
    // The links of the stations online, by station and table, read from the store once;
    // those of stations that went offline stay (saved) while they fit (KeepOfflineLinks):
    // a station that comes back finds them without reading thousands of rows again.
    std::map<std::string, std::map<std::string, LinkTable>> m_links;
    std::list<std::pair<std::string, std::size_t>> m_offline;  // station, its links; least recent first
    std::unordered_map<std::string, std::list<std::pair<std::string, std::size_t>>::iterator> m_offlineAt;
    std::size_t m_offlineLinks = 0;
    std::size_t m_keptOfflineLinks = kKeptOfflineLinks;
    StampPool m_stampPool;
    bool m_preparing = false;  // NotifyOnline is under way (no row changes meanwhile)
    struct {
        std::size_t pushedTo = 0, toReport = 0;
    } m_notice;  // of the notice under way (for the log)
    // Rows prepared for pushing, by table and centre key, kept until the row changes: the
    // plans of many stations' reports and every wave push the same rows.
    std::map<std::string, std::unordered_map<long long, PreparedPush>> m_prepared;
    // While NotifyOnline runs: row digests by station key and stamp (see RowDigest).
    struct KeyStampHash {
        std::size_t operator()(const std::pair<long long, std::uint32_t>& entry) const {
            return std::hash<long long>()(entry.first * 1000003 + entry.second);
        }
    };
    std::unordered_map<std::pair<long long, std::uint32_t>, std::uint64_t, KeyStampHash> m_preparedDigests;
};

}  // namespace tarvilserver
