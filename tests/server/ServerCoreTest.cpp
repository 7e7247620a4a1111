// The server's logic without sockets, with scripted stations whose messages are
// delivered in an order chosen by the test (orders that real timing makes rare).
#include "SimStation.h"
#include "SqliteSyncStore.h"
#include "SyncServerCore.h"

#include "BuildKeys.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <sstream>

namespace {

using tarvilserver::Outgoing;

std::string Get(const Row& row, const char* name) {
    const auto found = row.find(name);
    return found == row.end() ? std::string() : found->second;
}

class ServerCore : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(sodium_init() >= 0, true);
        m_folder = std::filesystem::temp_directory_path() /
                   ("tarvil-core-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_folder);
        m_store = std::make_unique<tarvilserver::SqliteSyncStore>(m_folder.string());
        ASSERT_TRUE(m_store->IsOpen()) << m_store->Error();
        std::vector<tarvilserver::StationAccount> accounts;
        for (const char* name : {"Станция А", "Станция Б", "Станция В"}) {
            char hash[crypto_pwhash_STRBYTES];
            const std::string password = std::string("secret of ") + name;
            ASSERT_EQ(crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_MIN,
                                        crypto_pwhash_MEMLIMIT_MIN),
                      0);
            accounts.push_back({name, hash});
        }
        m_core = std::make_unique<tarvilserver::SyncServerCore>(*m_store, accounts, m_log, buildkeys::kCodecKey);
    }
    void TearDown() override {
        m_core.reset();
        m_store.reset();
        std::filesystem::remove_all(m_folder);
    }

    static std::unique_ptr<SimStation> BaseStation(const std::string& name) {
        auto station = std::make_unique<SimStation>(name, "secret of " + name);
        station->SetClock("20260101T000000.000");
        station->Insert("category", {{"name", "Спасатели"}});
        station->Insert("subject", {{"name", "Первая помощь"}});
        for (int i = 1; i <= 3; ++i)
            station->Insert("question", {{"body", "Вопрос " + std::to_string(i)}, {"key_subj", "1"},
                                         {"arr_key_category", "1;"}});
        station->SetClock("20261214T100000.000");
        return station;
    }

    // Hands one message of a station to the server; what the server sends back to it.
    std::vector<SimMessage> Deliver(int connection, const SimMessage& message) {
        std::vector<SimMessage> answers;
        for (const Outgoing& out : m_core->Handle(connection, message.header, message.rows)) {
            EXPECT_EQ(out.connection, connection);
            EXPECT_NE(out.frame, nullptr) << "the connection was closed";
            if (out.frame == nullptr)
                continue;
            MessageCodec codec(buildkeys::kCodecKey);
            codec.Append(out.frame->data(), long(out.frame->size()));
            while (codec.Decode() == 1)
                answers.push_back({codec.m_inHeader, codec.m_inRows});
        }
        return answers;
    }
    // Lets the station answer and report until the server has nothing more to say.
    void Settle(int connection, SimStation& station, std::vector<SimMessage> pending) {
        for (int round = 0; round < 20; ++round) {
            std::vector<SimMessage> next;
            for (const SimMessage& message : pending)
                for (const SimMessage& answer : station.Receive(message))
                    for (SimMessage& reply : Deliver(connection, answer))
                        next.push_back(std::move(reply));
            if (station.keysDue) {
                station.keysDue = false;
                for (SimMessage& reply : Deliver(connection, station.Keys()))
                    next.push_back(std::move(reply));
            }
            if (next.empty())
                return;
            pending = std::move(next);
        }
        ADD_FAILURE() << "the exchange did not end";
    }

    // A connection of the station that has named itself and settled its first report.
    int ConnectAndSettle(SimStation& station) {
        const int connection = m_core->Open("127.0.0.1");
        Deliver(connection, station.SetName());
        Settle(connection, station, Deliver(connection, station.Keys()));
        return connection;
    }

    // The messages the server sends on its own (see NotifyOnline), by connection.
    std::map<int, std::vector<SimMessage>> NotifyEach() {
        std::map<int, std::vector<SimMessage>> messages;
        for (const Outgoing& out : m_core->NotifyOnline()) {
            if (out.frame == nullptr)
                continue;
            MessageCodec codec(buildkeys::kCodecKey);
            codec.Append(out.frame->data(), long(out.frame->size()));
            while (codec.Decode() == 1)
                messages[out.connection].push_back({codec.m_inHeader, codec.m_inRows});
        }
        return messages;
    }
    // Those of one connection.
    std::vector<SimMessage> Notify(int connection) { return NotifyEach()[connection]; }
    static std::vector<std::string> Targets(const std::vector<SimMessage>& messages) {
        std::vector<std::string> targets;
        for (const SimMessage& message : messages)
            targets.push_back(message.Target());
        return targets;
    }

    std::filesystem::path m_folder;
    std::ostringstream m_log;
    std::unique_ptr<tarvilserver::SqliteSyncStore> m_store;
    std::unique_ptr<tarvilserver::SyncServerCore> m_core;
};

TEST_F(ServerCore, StationsOfTheSuppliedBaseMeetingANewCentreAtOnceShareOneCopyOfIt) {
    auto a = BaseStation("Станция А");
    auto b = BaseStation("Станция Б");
    const int ca = m_core->Open("127.0.0.1");
    const int cb = m_core->Open("127.0.0.1");
    Deliver(ca, a->SetName());
    Deliver(cb, b->SetName());
    // A's report makes the centre ask for the base; B reports before A's rows arrive.
    std::vector<SimMessage> toA = Deliver(ca, a->Keys());
    std::vector<SimMessage> toB = Deliver(cb, b->Keys());
    Settle(ca, *a, toA);
    Settle(cb, *b, toB);
    Settle(ca, *a, Deliver(ca, a->Keys()));

    EXPECT_EQ(m_store->Stamps("question").size(), 3u) << m_log.str();
    EXPECT_EQ(m_store->Stamps("category").size(), 1u);
    for (SimStation* station : {a.get(), b.get()}) {
        EXPECT_EQ(station->Live("question").size(), 3u) << station->m_name;
        EXPECT_EQ(station->Live("subject").size(), 1u) << station->m_name;
    }
    // Both stations are linked to the one copy: an edit at B reaches A.
    b->Update("question", 2, {{"body", "Исправлено на Б"}});
    Settle(cb, *b, Deliver(cb, b->Keys()));
    Settle(ca, *a, Notify(ca));  // the next notice brings A the edit
    EXPECT_EQ(Get(a->m_tables["question"][2], "body"), "Исправлено на Б");
}

TEST_F(ServerCore, StampsAgreedWhileOnlineReachTheStoreWhenTheStationLeaves) {
    auto a = BaseStation("Станция А");
    auto b = BaseStation("Станция Б");
    const int ca = m_core->Open("127.0.0.1");
    Deliver(ca, a->SetName());
    Settle(ca, *a, Deliver(ca, a->Keys()));
    const int cb = m_core->Open("127.0.0.1");
    Deliver(cb, b->SetName());
    Settle(cb, *b, Deliver(cb, b->Keys()));
    b->Update("question", 3, {{"body", "Правка Б"}});
    Settle(cb, *b, Deliver(cb, b->Keys()));
    Settle(ca, *a, Notify(ca));  // the next notice brings A the edit
    const std::string stamp = Get(b->m_tables["question"][3], "upd");
    ASSERT_EQ(Get(a->m_tables["question"][3], "upd"), stamp);

    const auto agreed = [this](const std::string& station) {
        for (const tarvilserver::StationLink& link : m_store->Links(station, "question"))
            if (link.stationKey == 3)
                return link.agreed;
        return std::string("(no link)");
    };
    m_core->Close(ca);
    EXPECT_EQ(agreed("Станция А"), stamp);
    // A server that stops keeps what its stations online agreed on.
    m_core.reset();
    EXPECT_EQ(agreed("Станция Б"), stamp);
}

TEST_F(ServerCore, AStationOnlineReceivesAnEditWithoutReportingAndItsNextReportCostsNoPlan) {
    auto a = BaseStation("Станция А");
    auto b = BaseStation("Станция Б");
    const int ca = ConnectAndSettle(*a);
    const int cb = ConnectAndSettle(*b);
    // A second report of the same rows: nothing to plan, nothing sent.
    EXPECT_TRUE(Deliver(ca, a->Keys()).empty());

    b->Update("question", 2, {{"body", "Исправлено на Б"}});
    Settle(cb, *b, Deliver(cb, b->Keys()));
    const std::vector<SimMessage> news = Notify(ca);
    EXPECT_EQ(Targets(news), std::vector<std::string>{"set_entity"}) << m_log.str();
    ASSERT_EQ(news.size(), 1u);
    ASSERT_EQ(news[0].rows.size(), 1u) << "only the changed row";
    EXPECT_EQ(Get(news[0].rows[0], "key"), "2");
    for (const SimMessage& message : news)
        EXPECT_TRUE(a->Receive(message).empty());
    EXPECT_EQ(Get(a->m_tables["question"][2], "body"), "Исправлено на Б");

    // A's report after storing it is the one expected: answered with nothing and without a
    // plan, and A now agrees with the centre on the row's stamp.
    m_log.str("");
    EXPECT_TRUE(Deliver(ca, a->Keys()).empty());
    EXPECT_NE(m_log.str().find("pushing 0 rows, asking for 0 (7 tables as expected)"), std::string::npos)
        << m_log.str();
    m_core->Close(ca);
    std::string agreed;
    for (const tarvilserver::StationLink& link : m_store->Links("Станция А", "question"))
        if (link.stationKey == 2)
            agreed = link.agreed;
    EXPECT_EQ(agreed, Get(b->m_tables["question"][2], "upd"));
}

TEST_F(ServerCore, ARowNewToAStationOnlineIsAskedForByAReportFirst) {
    auto a = BaseStation("Станция А");
    auto b = BaseStation("Станция Б");
    const int ca = ConnectAndSettle(*a);
    const int cb = ConnectAndSettle(*b);
    // A takes key 4 for a row of its own meanwhile; B's new question 4 must not land on it.
    a->SetClock("20261214T110000.000");
    a->Insert("question", {{"body", "Свой вопрос А"}, {"key_subj", "1"}});
    b->Insert("question", {{"body", "Новый вопрос Б"}, {"key_subj", "1"}, {"arr_key_category", "1;"}});
    Settle(cb, *b, Deliver(cb, b->Keys()));
    const std::vector<SimMessage> news = Notify(ca);
    EXPECT_EQ(Targets(news), std::vector<std::string>{"get_keys"}) << m_log.str();
    Settle(ca, *a, Deliver(ca, a->Keys()));
    EXPECT_EQ(Get(a->m_tables["question"][4], "body"), "Свой вопрос А");
    const long long atA = a->Find("question", "body", "Новый вопрос Б");
    EXPECT_NE(atA, 0) << m_log.str();
    EXPECT_NE(atA, 4);
}

TEST_F(ServerCore, AStationIsAskedBeforeItIsPushedToAndHearsOfMoreOnlyWithTheNextNoticeAfterItsReport) {
    auto a = BaseStation("Станция А");
    auto b = BaseStation("Станция Б");
    const int ca = ConnectAndSettle(*a);
    const int cb = ConnectAndSettle(*b);
    a->SetClock("20261214T110000.000");
    a->Update("question", 1, {{"body", "Правка А"}});
    b->Update("question", 2, {{"body", "Правка Б"}});
    Settle(cb, *b, Deliver(cb, b->Keys()));

    // A's row is asked for before B's is pushed: A answers at once and reports only after
    // storing, so its answer is in before that report.
    const std::vector<SimMessage> answer = Deliver(ca, a->Keys());
    EXPECT_EQ(Targets(answer), (std::vector<std::string>{"get_entity", "set_entity"})) << m_log.str();

    // A change made meanwhile waits for the report that the push brings, and then for the
    // next notice: the answer to a report pushes nothing more (many stations reporting
    // one after another would each report again for every few changes that came between).
    b->Update("question", 3, {{"body", "Ещё правка Б"}});
    Settle(cb, *b, Deliver(cb, b->Keys()));
    EXPECT_TRUE(Notify(ca).empty()) << "pushed to A before its report";
    Settle(ca, *a, answer);
    EXPECT_EQ(Get(a->m_tables["question"][2], "body"), "Правка Б");
    EXPECT_EQ(Get(a->m_tables["question"][3], "body"), "Вопрос 3") << "pushed in answer to A's report";
    EXPECT_TRUE(m_core->HasNews());
    std::map<int, std::vector<SimMessage>> news = NotifyEach();
    EXPECT_EQ(Targets(news[ca]), std::vector<std::string>{"set_entity"}) << m_log.str();
    Settle(ca, *a, news[ca]);
    EXPECT_EQ(Get(a->m_tables["question"][3], "body"), "Ещё правка Б");
    Settle(cb, *b, news[cb]);
    EXPECT_EQ(Get(b->m_tables["question"][1], "body"), "Правка А");
}

TEST_F(ServerCore, AStationHearsOfNoChangeBeforeItsFirstReportWhichBringsThemAll) {
    auto a = BaseStation("Станция А");
    auto b = BaseStation("Станция Б");
    const int ca = ConnectAndSettle(*a);
    EXPECT_EQ(m_core->UnsettledStations(), 0u);
    // B has named itself; its first report is still to come (queued behind others').
    const int cb = m_core->Open("127.0.0.1");
    Deliver(cb, b->SetName());
    EXPECT_EQ(m_core->UnsettledStations(), 1u) << "no report of B yet";
    a->Update("question", 2, {{"body", "Правка А"}});
    const std::vector<SimMessage> asked = Deliver(ca, a->Keys());
    ASSERT_EQ(Targets(asked), std::vector<std::string>{"get_entity"}) << m_log.str();
    EXPECT_EQ(m_core->UnsettledStations(), 2u) << "A's answer still to come";
    Settle(ca, *a, asked);
    EXPECT_EQ(m_core->UnsettledStations(), 1u);
    // Pushed now, the row would come again with the plan of B's report, made before it
    // arrived.
    EXPECT_FALSE(m_core->HasNews()) << m_log.str();
    EXPECT_TRUE(Notify(cb).empty()) << m_log.str();
    const std::vector<SimMessage> plan = Deliver(cb, b->Keys());
    EXPECT_EQ(Targets(plan), std::vector<std::string>{"set_entity"}) << m_log.str();
    Settle(cb, *b, plan);
    EXPECT_EQ(Get(b->m_tables["question"][2], "body"), "Правка А");
    EXPECT_EQ(m_core->UnsettledStations(), 0u);
    EXPECT_FALSE(m_core->HasNews());
}

TEST_F(ServerCore, ANoticeTellsAFewStationsAtATimeAndEachReceivesReferencesUnderItsOwnKeys) {
    auto a = BaseStation("Станция А");
    auto b = BaseStation("Станция Б");
    auto c = BaseStation("Станция В");
    // B changed the supplied subject before it ever connected: its own row, under another
    // key at the centre, and the centre's subject 1 gets another key at B.
    b->Update("subject", 1, {{"name", "Тема Б"}});
    const int ca = ConnectAndSettle(*a);
    const int cc = ConnectAndSettle(*c);
    const int cb = ConnectAndSettle(*b);
    const std::map<int, SimStation*> stations{{ca, a.get()}, {cb, b.get()}, {cc, c.get()}};
    const auto settleNotices = [&]() {
        for (auto& [connection, messages] : NotifyEach())
            Settle(connection, *stations.at(connection), messages);
    };
    settleNotices();
    const long long subjectAtB = b->Find("subject", "name", "Первая помощь");
    ASSERT_NE(subjectAtB, 0) << m_log.str();
    ASSERT_NE(subjectAtB, 1);

    // A's question refers to the supplied subject, as C knows it; B knows the question under
    // the same key but the subject under another, so it receives the reference so.
    a->Update("question", 2, {{"body", "Правка А"}});
    Settle(ca, *a, Deliver(ca, a->Keys()));
    settleNotices();
    EXPECT_EQ(Get(c->m_tables["question"][2], "body"), "Правка А") << m_log.str();
    EXPECT_EQ(Get(c->m_tables["question"][2], "key_subj"), "1");
    EXPECT_EQ(Get(b->m_tables["question"][2], "body"), "Правка А");
    EXPECT_EQ(Get(b->m_tables["question"][2], "key_subj"), std::to_string(subjectAtB)) << m_log.str();

    // Told one station at a time, each station's messages together.
    a->Update("question", 3, {{"body", "Третья правка А"}});
    Settle(ca, *a, Deliver(ca, a->Keys()));
    std::vector<int> told;
    int next = 0;
    do {
        std::vector<int> slice;
        next = m_core->NotifyOnline(
            [&](const std::vector<Outgoing>& out) {
                slice.push_back(out.front().connection);
                for (const Outgoing& message : out)
                    EXPECT_EQ(message.connection, out.front().connection);
            },
            next, 1);
        EXPECT_LE(slice.size(), 1u);
        told.insert(told.end(), slice.begin(), slice.end());
    } while (next != 0);
    EXPECT_EQ(told, (std::vector<int>{cc, cb})) << m_log.str();
}

TEST_F(ServerCore, ReportsMadeBeforeAPushArrivesDoNotBringTheRowAgainUntilTooManyInARow) {
    auto a = BaseStation("Станция А");
    auto b = BaseStation("Станция Б");
    const int ca = ConnectAndSettle(*a);
    const int cb = ConnectAndSettle(*b);
    b->Update("question", 2, {{"body", "Исправлено на Б"}});
    Settle(cb, *b, Deliver(cb, b->Keys()));
    const std::vector<SimMessage> news = Notify(ca);
    ASSERT_EQ(Targets(news), std::vector<std::string>{"set_entity"}) << m_log.str();

    // A reports before the push has reached it (the row is on its way): nothing again.
    EXPECT_TRUE(Deliver(ca, a->Keys()).empty()) << m_log.str();
    for (const SimMessage& message : news)
        a->Receive(message);
    m_log.str("");
    EXPECT_TRUE(Deliver(ca, a->Keys()).empty());
    EXPECT_NE(m_log.str().find("(7 tables as expected)"), std::string::npos) << m_log.str();

    // Reports queued behind a busy server: a row that still has not arrived after a few
    // of them is pushed again.
    b->Update("question", 3, {{"body", "Ещё правка Б"}});
    Settle(cb, *b, Deliver(cb, b->Keys()));
    ASSERT_EQ(Targets(Notify(ca)), std::vector<std::string>{"set_entity"}) << m_log.str();
    for (int report = 1; report <= tarvilserver::SyncServerCore::kCarriedReports; ++report)
        EXPECT_TRUE(Deliver(ca, a->Keys()).empty()) << "report " << report << "\n" << m_log.str();
    const std::vector<SimMessage> again = Deliver(ca, a->Keys());
    ASSERT_EQ(Targets(again), std::vector<std::string>{"set_entity"}) << m_log.str();
    ASSERT_EQ(again[0].rows.size(), 1u);
    EXPECT_EQ(Get(again[0].rows[0], "key"), "3");
    Settle(ca, *a, again);
    EXPECT_EQ(Get(a->m_tables["question"][3], "body"), "Ещё правка Б");
}

// Rows prepared for pushing are kept for later reports and waves: a row changed again
// must go out as it is now, whether it reaches a station with a wave or with the answer
// to its first report.
TEST_F(ServerCore, ARowChangedAgainAfterItWasPushedIsPushedAsItIsNow) {
    auto a = BaseStation("Станция А");
    auto b = BaseStation("Станция Б");
    auto c = BaseStation("Станция В");
    const int ca = ConnectAndSettle(*a);
    const int cb = ConnectAndSettle(*b);
    b->Update("question", 2, {{"body", "Первая правка Б"}});
    Settle(cb, *b, Deliver(cb, b->Keys()));
    Settle(ca, *a, Notify(ca));
    ASSERT_EQ(Get(a->m_tables["question"][2], "body"), "Первая правка Б") << m_log.str();
    const int cc = ConnectAndSettle(*c);
    ASSERT_EQ(Get(c->m_tables["question"][2], "body"), "Первая правка Б") << m_log.str();

    b->SetClock("20261214T130000.000");
    b->Update("question", 2, {{"body", "Вторая правка Б"}});
    Settle(cb, *b, Deliver(cb, b->Keys()));
    std::map<int, std::vector<SimMessage>> news = NotifyEach();
    Settle(ca, *a, news[ca]);
    Settle(cc, *c, news[cc]);
    for (SimStation* station : {a.get(), c.get()}) {
        EXPECT_EQ(Get(station->m_tables["question"][2], "body"), "Вторая правка Б") << station->m_name;
        EXPECT_EQ(Get(station->m_tables["question"][2], "upd"), Get(b->m_tables["question"][2], "upd"));
    }
    // A returns from a reinstall with the supplied base: the answer to its report brings
    // the row as it is now.
    m_core->Close(ca);
    a = BaseStation("Станция А");
    ConnectAndSettle(*a);
    EXPECT_EQ(Get(a->m_tables["question"][2], "body"), "Вторая правка Б") << m_log.str();
}

// The links of a station that went offline stay in memory while they fit; one that comes
// back must plan from them exactly as from the store, and what it agreed on while online
// must reach the store whether its links were kept, let go at once or let go later for
// another station's.
class ServerCoreOfflineLinks : public ServerCore, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(ServerCoreOfflineLinks, AStationThatComesBackFindsItsLinksAsTheStoreHasThem) {
    m_core->KeepOfflineLinks(GetParam());
    auto a = BaseStation("Станция А");
    auto b = BaseStation("Станция Б");
    const int ca = ConnectAndSettle(*a);
    // Both create question 4 on their own: B's is kept under another key at the centre,
    // and A's reaches B under a key of B's.
    b->Insert("question", {{"body", "Новый вопрос Б"}, {"key_subj", "1"}, {"arr_key_category", "1;"}});
    a->SetClock("20261214T110000.000");
    a->Insert("question", {{"body", "Свой вопрос А"}, {"key_subj", "1"}, {"arr_key_category", "1;"}});
    Settle(ca, *a, Deliver(ca, a->Keys()));
    int cb = ConnectAndSettle(*b);
    const long long aRowAtB = b->Find("question", "body", "Свой вопрос А");
    ASSERT_NE(aRowAtB, 0) << m_log.str();
    ASSERT_NE(aRowAtB, 4);
    m_core->Close(cb);

    // While B is away, A edits its row; B comes back and receives the edit under its key.
    a->SetClock("20261214T120000.000");
    a->Update("question", 4, {{"body", "Правка А"}});
    Settle(ca, *a, Deliver(ca, a->Keys()));
    m_log.str("");
    cb = ConnectAndSettle(*b);
    EXPECT_NE(m_log.str().find("station \"Станция Б\": keys; pushing 1 rows, asking for 0"), std::string::npos)
        << m_log.str();
    EXPECT_EQ(Get(b->m_tables["question"][aRowAtB], "body"), "Правка А");
    EXPECT_EQ(Get(b->m_tables["question"][4], "body"), "Новый вопрос Б");
    EXPECT_EQ(b->Live("question").size(), 5u);

    // A leaves (its links may push B's out of memory); then B.
    m_core->Close(ca);
    m_core->Close(cb);
    std::string agreed;
    for (const tarvilserver::StationLink& link : m_store->Links("Станция Б", "question"))
        if (link.stationKey == aRowAtB)
            agreed = link.agreed;
    EXPECT_EQ(agreed, Get(a->m_tables["question"][4], "upd"));
}

// None kept; room for one station's (each has some ten links); the default.
INSTANTIATE_TEST_SUITE_P(Kept, ServerCoreOfflineLinks,
                         ::testing::Values(std::size_t(0), std::size_t(12),
                                           tarvilserver::SyncServerCore::kKeptOfflineLinks));

}  // namespace
