// The server's parts on their own: references between key spaces, the configuration
// file, the slowing down of failed logins.
#include "FailureThrottle.h"
#include "NotifyPacer.h"
#include "RowReferences.h"
#include "ServerConfig.h"
#include "SyncServerCore.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace {

using tarvilserver::FailureThrottle;

// Only decimal digits without a leading zero, sign, space, exponent or trailing text are accepted,
// and the value must be positive with at most 15 digits: 999999999999999 is accepted and
// 1000000000000000 rejected.
TEST(ServerParts, KeysAreCanonicalPositiveNumbers) {
    struct Case { const char* text; bool valid; long long key; };
    const Case cases[] = {{"1", true, 1},       {"4096", true, 4096}, {"0", false, 0},  {"01", false, 0},
                          {"-1", false, 0},     {"1e3", false, 0},    {"", false, 0},   {" 1", false, 0},
                          {"1;", false, 0},     {"999999999999999", true, 999999999999999},
                          {"1000000000000000", false, 0}};
    for (const Case& c : cases) {
        long long key = 0;
        EXPECT_EQ(tarvilserver::ParseKey(c.text, key), c.valid) << c.text;
        if (c.valid)
            EXPECT_EQ(key, c.key) << c.text;
    }
}

TEST(ServerParts, ReferencesAndBookFilesFollowTheirRows) {
    // Maps subject 3 to 30 and each category below 10 to itself plus 100; any other key has no
    // counterpart.
    const tarvilserver::KeyMapper map = [](const std::string& table, long long key) -> std::optional<long long> {
        if (table == "subject" && key == 3)
            return 30;
        if (table == "category" && key < 10)
            return key + 100;
        return std::nullopt;
    };
    Row question = {{"key_subj", "3"}, {"arr_key_category", "1;2;"}, {"body", "3"}};
    // key_subj 3 becomes 30 and each list element becomes 1→101 and 2→102, while body, though it
    // holds "3", is left alone.
    EXPECT_TRUE(tarvilserver::TranslateReferences("question", question, 7, map));
    EXPECT_EQ(question, (Row{{"key_subj", "30"}, {"arr_key_category", "101;102;"}, {"body", "3"}}));
    Row exam = {{"key_category", "12"}, {"arr_key_subj", "3;"}};
    // Returns false when any reference has no counterpart, yet still translates the others:
    // arr_key_subj 3 becomes 30 while key_category 12 stays.
    EXPECT_FALSE(tarvilserver::TranslateReferences("exam", exam, 7, map)) << "category 12 has no counterpart";
    EXPECT_EQ(exam, (Row{{"key_category", "12"}, {"arr_key_subj", "30;"}}));
    struct Case { const char* file; const char* expected; };
    // A book file is renamed after the row's key (9 here) only when it is zq_book_ followed by
    // digits, with or without an extension; zq_book_.pdf and other names stay as they are.
    for (const Case& c : {Case{"zq_book_4.pdf", "zq_book_9.pdf"}, Case{"zq_book_4", "zq_book_9"},
                          Case{"zq_book_.pdf", "zq_book_.pdf"}, Case{"law.pdf", "law.pdf"}}) {
        Row book = {{"file", c.file}};
        tarvilserver::TranslateReferences("book", book, 9, map);
        EXPECT_EQ(book["file"], c.expected) << c.file;
    }
}

// A look-up that starts where the previous one ended must find what a full search finds,
// whatever the order of the keys and however entries were added in between.
TEST(ServerParts, LinkLookUpsFromWhereTheLastEndedFindWhatAFullSearchFinds) {
    tarvilserver::LinkTable links;
    std::vector<tarvilserver::LinkTable::Entry> entries;
    // Entries exist for the even keys 2 to 200 only, so the odd keys and 202 must not be found.
    for (long long key = 2; key <= 200; key += 2)
        entries.push_back({key, key + 1000, 0, false});
    links.Assign(entries);
    std::mt19937 random(7);
    struct Case { const char* name; std::vector<long long> keys; bool insertsBetween; };
    std::vector<long long> ascending, shuffled, withGaps;
    for (long long key = 1; key <= 202; ++key)
        ascending.push_back(key);
    shuffled = ascending;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    for (long long key = 2; key <= 200; key += 6)
        withGaps.push_back(key);
    const Case cases[] = {{"ascending", ascending, false}, {"shuffled", shuffled, false},
                          {"with gaps", withGaps, false}, {"ascending, rows added", ascending, true},
                          {"shuffled, rows added", shuffled, true}};
    for (const Case& c : cases) {
        // Each case works on its own copy, so keys Put by one case never reach the next.
        tarvilserver::LinkTable table = links;
        // The position passed to Find is carried from each look-up to the next.
        std::size_t next = 0;
        for (const long long key : c.keys) {
            // The inserted keys are reduced below 211, so some land on existing keys: key 73 gives
            // 219 mod 211 = 8, key 3 gives the new key 9.
            if (c.insertsBetween && key % 10 == 3)
                table.Put({key * 3 % 211, 7, 0, false});  // shifts the entries after it
            const tarvilserver::LinkTable::Entry* expected = table.Find(key);
            const tarvilserver::LinkTable::Entry* found = table.Find(key, next);
            // The two must be the same entry, or both null for a key that is absent.
            EXPECT_EQ(found, expected) << c.name << ", key " << key;
        }
    }
}

TEST(ServerParts, RepeatedFailuresFromOneAddressPauseItLongerEachTime) {
    FailureThrottle throttle;
    const auto start = FailureThrottle::Clock::now();
    // Up to kFreeFailures failures leave the address unpaused; one more pauses it.
    for (int i = 0; i < FailureThrottle::kFreeFailures; ++i)
        throttle.RecordFailure("10.0.0.5", start);
    EXPECT_FALSE(throttle.IsPaused("10.0.0.5", start));
    throttle.RecordFailure("10.0.0.5", start);
    EXPECT_TRUE(throttle.IsPaused("10.0.0.5", start));
    EXPECT_FALSE(throttle.IsPaused("10.0.0.6", start)) << "another address";
    // Two seconds later the first pause is over; after another failure it still holds one second
    // later but is over three seconds later.
    EXPECT_FALSE(throttle.IsPaused("10.0.0.5", start + std::chrono::seconds(2)));
    throttle.RecordFailure("10.0.0.5", start + std::chrono::seconds(2));
    EXPECT_TRUE(throttle.IsPaused("10.0.0.5", start + std::chrono::seconds(3)));
    EXPECT_FALSE(throttle.IsPaused("10.0.0.5", start + std::chrono::seconds(5)));
    // Forty further failures stretch the pause to at least 299 seconds, but never past
    // kLongestPause.
    for (int i = 0; i < 40; ++i)
        throttle.RecordFailure("10.0.0.5", start);
    EXPECT_TRUE(throttle.IsPaused("10.0.0.5", start + std::chrono::seconds(299)));
    EXPECT_FALSE(throttle.IsPaused("10.0.0.5", start + FailureThrottle::kLongestPause + std::chrono::seconds(1)));
    // A success clears the address's record, so it is no longer paused even at the starting time.
    throttle.RecordSuccess("10.0.0.5");
    EXPECT_FALSE(throttle.IsPaused("10.0.0.5", start));
}

TEST(ServerParts, NewsWaitsForAPauseInTheStationsMessagesAndForStationsStillSettlingButNotLongerThanTheLimit) {
    using tarvilserver::NotifyPacer;
    using std::chrono::milliseconds;
    const auto start = NotifyPacer::Clock::now();
    // A message every 50 ms from the start: when the news was told (or 0 ms if never).
    const auto toldWhileBusy = [&start](std::size_t online, std::size_t unsettled) {
        NotifyPacer busy;
        for (milliseconds at{0}; at <= milliseconds(60000); at += milliseconds(50)) {
            busy.MessageHandled(start + at);
            if (busy.Due(true, online, 0, unsettled, start + at))
                return at;
        }
        return milliseconds(0);
    };
    {
        NotifyPacer quiet;  // nothing else going on: a third of a second
        EXPECT_FALSE(quiet.Due(true, 2, 0, 0, start));
        EXPECT_FALSE(quiet.Due(true, 2, 0, 0, start + milliseconds(250)));
        EXPECT_TRUE(quiet.Due(true, 2, 0, 0, start + NotifyPacer::kInterval));
        // With no news, Due is false however long it has been quiet.
        EXPECT_FALSE(quiet.Due(false, 2, 0, 0, start + milliseconds(400))) << "no news";
    }
    // A message every 50 ms: the limit, longer with more stations online.
    for (const std::size_t online : {std::size_t(0), std::size_t(1000)})
        EXPECT_EQ(toldWhileBusy(online, 0), NotifyPacer::kLongest + NotifyPacer::kLongerPerStation * long(online));
    {
        NotifyPacer waiting;  // the last notice's reports still awaited: up to four times the limit
        // While three reports are still awaited, Due stays false at kLongest, but becomes true
        // once none are awaited.
        EXPECT_FALSE(waiting.Due(true, 0, 3, 0, start));
        EXPECT_FALSE(waiting.Due(true, 0, 3, 0, start + NotifyPacer::kLongest));
        EXPECT_TRUE(waiting.Due(true, 0, 0, 0, start + NotifyPacer::kLongest)) << "reports came";
        // With one report awaited and no messages, Due first becomes true four times kLongest
        // after 9000 ms.
        EXPECT_FALSE(waiting.Due(true, 0, 1, 0, start + milliseconds(9000)));
        EXPECT_TRUE(waiting.Due(true, 0, 1, 0, start + milliseconds(9000) + 4 * NotifyPacer::kLongest));
    }
    {
        NotifyPacer pause;  // busy, then a pause of 150 ms
        // A message at 500 ms: Due is false 100 ms after it and true 150 ms after it.
        pause.MessageHandled(start + milliseconds(500));
        EXPECT_FALSE(pause.Due(true, 2, 0, 0, start));
        EXPECT_FALSE(pause.Due(true, 2, 0, 0, start + milliseconds(600)));
        EXPECT_TRUE(pause.Due(true, 2, 0, 0, start + milliseconds(650)));
    }
    // Stations that have just connected and not reported, or not handed over what they were
    // asked for: while messages keep coming, up to four times the limit; on a quiet server
    // they hold up nobody.
    for (const std::size_t online : {std::size_t(0), std::size_t(1000)}) {
        // Seven unsettled stations stretch the busy limit by kWaitingFactor.
        EXPECT_EQ(toldWhileBusy(online, 7), NotifyPacer::kWaitingFactor * (NotifyPacer::kLongest +
                                                                           NotifyPacer::kLongerPerStation * long(online)));
        NotifyPacer quiet;
        // On a quiet server the unsettled stations do not delay the notice past kInterval.
        EXPECT_FALSE(quiet.Due(true, online, 0, 7, start));
        EXPECT_TRUE(quiet.Due(true, online, 0, 7, start + NotifyPacer::kInterval));
        NotifyPacer settling;  // the last of them settles, and messages pause
        // With a message at 1000 ms, Due is still false 100 ms after it even though no station is
        // unsettled, and true 150 ms after it.
        settling.MessageHandled(start + milliseconds(1000));
        EXPECT_FALSE(settling.Due(true, online, 0, 1, start));
        EXPECT_FALSE(settling.Due(true, online, 0, 1, start + milliseconds(1000)));
        EXPECT_FALSE(settling.Due(true, online, 0, 0, start + milliseconds(1100)));
        EXPECT_TRUE(settling.Due(true, online, 0, 0, start + milliseconds(1150)));
    }
}

class ServerConfigFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder is named after the process id so that separate test processes do not share
        // it; TearDown removes it.
        m_folder = std::filesystem::temp_directory_path() / ("tarvil-config-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder);
        m_path = (m_folder / "server.conf").string();
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }
    void Write(const std::string& text) { std::ofstream(m_path) << text; }
    std::filesystem::path m_folder;
    std::string m_path;
};

TEST_F(ServerConfigFile, DefaultsAndRelativeDataFolder) {
    Write("# comment\ndata = store\n");
    tarvilserver::ServerConfig config;
    std::string error;
    ASSERT_TRUE(tarvilserver::LoadConfig(m_path, config, error)) << error;
    EXPECT_EQ(config.listen, "127.0.0.1");
    EXPECT_EQ(config.port, 7707);
    // A relative data folder is resolved against the config file's folder; listen and port take
    // their defaults.
    EXPECT_EQ(config.dataFolder, (m_folder / "store").string());
}

TEST_F(ServerConfigFile, RejectedLines) {
    // Rejected: port 70000 is above 65535, 12x is not a number, listen has no value, colour is not
    // a known key, data is missing, and both station lines are refused; every refusal must come
    // with an error text.
    for (const char* text : {"data = d\nport = 70000\n", "data = d\nport = 12x\n",
                             "data = d\nlisten\n", "data = d\ncolour = red\n", "port = 7707\n",
                             "data = d\nstation = plain Станция\n", "data = d\nstation = $argon2id$x\n"}) {
        Write(text);
        tarvilserver::ServerConfig config;
        std::string error;
        EXPECT_FALSE(tarvilserver::LoadConfig(m_path, config, error)) << text;
        EXPECT_FALSE(error.empty());
    }
}

TEST_F(ServerConfigFile, AddStationKeepsOnlyAHashAndReplacesAnOldPassword) {
    Write("# centre\nlisten = 0.0.0.0\ndata = d\n");
    std::string error;
    ASSERT_TRUE(tarvilserver::AddStation(m_path, "Обучающая программа", "first password", error)) << error;
    ASSERT_TRUE(tarvilserver::AddStation(m_path, "Второй класс", "x", error)) << error;
    ASSERT_TRUE(tarvilserver::AddStation(m_path, "Обучающая программа", "second password", error)) << error;
    // Names that are empty, start with a space, or contain a newline or tab are refused.
    for (const char* name : {"", " Пробел", "a\nb", "tab\there"})
        EXPECT_FALSE(tarvilserver::AddStation(m_path, name, "p", error)) << name;
    std::ifstream in(m_path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Both passwords contain the word "password", so neither may appear in the file in clear.
    EXPECT_EQ(text.find("password"), std::string::npos) << "a password in clear";
    // The file must still begin with its original comment and listen line.
    EXPECT_EQ(text.rfind("# centre\nlisten = 0.0.0.0\n", 0), 0u);
    tarvilserver::ServerConfig config;
    ASSERT_TRUE(tarvilserver::LoadConfig(m_path, config, error)) << error;
    // Adding the first name again replaced its entry instead of adding one, so two stations
    // remain, in the order they were first added.
    ASSERT_EQ(config.stations.size(), 2u);
    EXPECT_EQ(config.stations[0].name, "Обучающая программа");
    // crypto_pwhash_str_verify returns 0 on a match; 14 and 15 are the lengths of the two
    // passwords, and only the second still verifies.
    EXPECT_NE(crypto_pwhash_str_verify(config.stations[0].passwordHash.c_str(), "first password", 14), 0);
    EXPECT_EQ(crypto_pwhash_str_verify(config.stations[0].passwordHash.c_str(), "second password", 15), 0);
}

}  // namespace
