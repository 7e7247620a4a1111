// The server with scripted stations over TCP: every case runs a real server process.
#include "ServerProcess.h"
#include "SimStation.h"
#include "SqliteSyncStore.h"

#include "BuildKeys.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <thread>
#include <tuple>

namespace {

// A missing column reads as an empty string, so an absent field and an empty one compare equal in
// the checks.
std::string Get(const Row& row, const char* name) {
    const auto found = row.find(name);
    return found == row.end() ? std::string() : found->second;
}

// The supplied base: every station starts from the same rows, keys and stamps.
void SupplyBase(SimStation& station) {
    // Every station stamps its supplied rows with the same clock, so those rows are identical
    // everywhere.
    station.SetClock("20260101T000000.000");
    station.Insert("category", {{"name", "Спасатели"}});
    station.Insert("category", {{"name", "Водители"}});
    station.Insert("subject", {{"name", "Первая помощь"}});
    station.Insert("subject", {{"name", "Работа на высоте"}});
    // The references assume the first row inserted into each table gets key 1, the next key 2, and
    // so on; ASSERT_EQ(book, 2) further down relies on the same numbering.
    station.Insert("exam", {{"name", "Спасатель"}, {"key_category", "1"}, {"arr_key_subj", "1;2;"},
                            {"timeout", "10"}, {"num_questions", "2"}, {"num_q_ok", "1"}});
    // For odd i the question goes to subject 1, otherwise to subject 2: questions 1 and 3 are in
    // subject 1, and questions 2 and 4 are in subject 2.
    for (int i = 1; i <= 4; ++i)
        station.Insert("question", {{"body", "Вопрос " + std::to_string(i)}, {"key_subj", i % 2 ? "1" : "2"},
                                    {"arr_key_category", "1;"}, {"body_ans", "$zqBeginAnswer$1Да"}});
    station.Insert("operator", {{"name", "Администратор"}, {"flag_main", "1"}, {"permits", "edit_question;"}});
    station.Insert("book", {{"title", "Законы"}, {"name", "О спасателях"}, {"file", "zq_book_1.html"}});
    // The document's name carries the key of the book row that names it (key 1).
    station.m_documents["zq_book_1.html"] = "<html>law</html>";
    // Moved forward so that any edit made after the base carries a later stamp than the base rows.
    station.SetClock("20261214T100000.000");
}

// Both stations are registered with the password "secret of <name>", and one server is started for
// each test.
class ServerSync : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"Станция А", "Станция Б"})
            ASSERT_TRUE(m_server.AddStation(name, std::string("secret of ") + name));
        ASSERT_TRUE(m_server.Start()) << m_server.Log();
    }

    // The password matches the one registered in SetUp; with base false the station starts with no
    // rows.
    std::unique_ptr<SimStation> NewStation(const std::string& name, bool base = true) {
        auto station = std::make_unique<SimStation>(name, "secret of " + name);
        if (base)
            SupplyBase(*station);
        return station;
    }

    // One connection: a full exchange, then the connection is closed.
    bool Sync(SimStation& station, int quietMilliseconds = 400) {
        StationSocket socket(buildkeys::kCodecKey);
        // If Connect fails, Converse is not run; the socket closes when it goes out of scope at
        // return.
        return socket.Connect(m_server.Port()) && Converse(station, socket, quietMilliseconds, 60000);
    }

    // Runs the program's journal command into a file and returns that file's contents.
    std::string Journal(const std::string& arguments) {
        const std::string file = m_server.m_folder + "/journal.out";
        // Removed first, so that a failed command cannot leave an earlier output behind to be
        // read.
        std::remove(file.c_str());
        EXPECT_EQ(m_server.Run("journal " + arguments + " " + file), 0) << arguments;
        std::ifstream in(file);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    ServerProcess m_server;
};

TEST_F(ServerSync, NewStationReceivesTheWholeBaseWithDocuments) {
    auto a = NewStation("Станция А");
    const long long question = a->Insert("question", {{"body", "Новый вопрос"}, {"key_subj", "2"},
                                                      {"arr_key_category", "1;2;"}});
    const long long book = a->Insert("book", {{"title", "Приказы"}, {"name", "Приказ 7"}, {"file", "zq_book_2.pdf"}});
    a->m_documents["zq_book_2.pdf"] = std::string("%PDF\0\x01\xff binary", 16);
    ASSERT_TRUE(Sync(*a)) << m_server.Log();

    auto b = NewStation("Станция Б");
    ASSERT_TRUE(Sync(*b)) << m_server.Log();
    const long long atB = b->Find("question", "body", "Новый вопрос");
    ASSERT_NE(atB, 0);
    EXPECT_EQ(Get(b->m_tables["question"][atB], "key_subj"), "2");
    EXPECT_EQ(Get(b->m_tables["question"][atB], "arr_key_category"), "1;2;");
    const long long bookAtB = b->Find("book", "name", "Приказ 7");
    ASSERT_NE(bookAtB, 0);
    const std::string file = Get(b->m_tables["book"][bookAtB], "file");
    // B receives the book under a file name built from the book's key at B, not under the name A
    // used.
    EXPECT_EQ(file, "zq_book_" + std::to_string(bookAtB) + ".pdf");
    EXPECT_EQ(b->m_documents[file], a->m_documents["zq_book_2.pdf"]);
    // Five live questions at each station: the four supplied ones plus A's new one.
    EXPECT_EQ(a->Live("question").size(), b->Live("question").size());
    (void)question;
    (void)book;
}

TEST_F(ServerSync, AChangeOnAReachesB) {
    struct Case {
        const char* what;
        bool online;  // B listens while A changes, else B connects afterwards
        std::function<void(SimStation&)> change;
        std::function<void(SimStation&)> check;
    };
    const Case cases[] = {
        {"an edit, B online", true,
         [](SimStation& a) { a.Update("question", 3, {{"body", "Исправленный вопрос"}}); },
         [](SimStation& b) { EXPECT_EQ(Get(b.m_tables["question"][3], "body"), "Исправленный вопрос"); }},
        {"a deletion, B reconnecting", false,
         [](SimStation& a) {
             a.Delete("question", 2);
             a.Delete("subject", 2);
         },
         [](SimStation& b) {
             EXPECT_EQ(b.Live("question").count(2), 0u);
             EXPECT_EQ(b.Live("subject").count(2), 0u);
             EXPECT_EQ(b.Live("question").size(), 3u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own server, so no case sees the store left by another; the fixture's
        // m_server is not used here.
        ServerProcess server;
        for (const char* name : {"Станция А", "Станция Б"})
            ASSERT_TRUE(server.AddStation(name, std::string("secret of ") + name));
        ASSERT_TRUE(server.Start()) << server.Log();
        const auto sync = [&server](SimStation& station) {
            StationSocket socket(buildkeys::kCodecKey);
            return socket.Connect(server.Port()) && Converse(station, socket, 400, 60000);
        };
        auto a = NewStation("Станция А");
        auto b = NewStation("Станция Б");
        ASSERT_TRUE(sync(*a));
        // Declared outside the branch so that, in the online case, B's connection stays open
        // through A's change and the second exchange.
        StationSocket online(buildkeys::kCodecKey);
        if (c.online) {
            ASSERT_TRUE(online.Connect(server.Port()));
            // B's first full exchange; the connection is left open afterwards to listen.
            ASSERT_TRUE(Converse(*b, online));
        } else {
            ASSERT_TRUE(sync(*b));
        }
        c.change(*a);
        ASSERT_TRUE(sync(*a));
        // Online, B does nothing but listen: the server brings it the change.
        ASSERT_TRUE(c.online ? Converse(*b, online, 1500, 10000, false) : sync(*b));
        c.check(*b);
        // HasFailure also counts failures from an earlier case, so the log is appended from then
        // on too.
        if (::testing::Test::HasFailure())
            ADD_FAILURE() << server.Log();
    }
}

TEST_F(ServerSync, SameKeysCreatedOfflineAtTwoStationsAreBothKeptWithTheirReferences) {
    auto a = NewStation("Станция А");
    auto b = NewStation("Станция Б");
    ASSERT_TRUE(Sync(*a));
    ASSERT_TRUE(Sync(*b));
    // Offline (their clocks apart, as clocks are), each station makes a subject, a category, two questions in them and an exam.
    b->SetClock("20261214T100500.000");
    // Both stations start from the same base and insert in the same order, so they produce the
    // same keys: subject 3, category 3, questions 5 and 6, exam 2, book 2.
    for (SimStation* station : {a.get(), b.get()}) {
        const std::string tag = station == a.get() ? "А" : "Б";
        const long long subject = station->Insert("subject", {{"name", "Тема " + tag}});
        const long long category = station->Insert("category", {{"name", "Категория " + tag}});
        for (int i = 1; i <= 2; ++i)
            station->Insert("question", {{"body", "Вопрос " + tag + std::to_string(i)},
                                         {"key_subj", std::to_string(subject)},
                                         {"arr_key_category", "1;" + std::to_string(category) + ";"}});
        station->Insert("exam", {{"name", "Экзамен " + tag}, {"key_category", std::to_string(category)},
                                 {"arr_key_subj", "2;" + std::to_string(subject) + ";"}});
        const long long book = station->Insert("book", {{"title", "Т"}, {"name", "Книга " + tag},
                                                        {"file", "zq_book_2.txt"}});
        ASSERT_EQ(book, 2);
        station->m_documents["zq_book_2.txt"] = "содержание " + tag;
    }
    // Confirms that the keys really collide, without which nothing of the merge below would be
    // exercised.
    ASSERT_EQ(a->Find("subject", "name", "Тема А"), b->Find("subject", "name", "Тема Б"));
    ASSERT_TRUE(Sync(*a));
    ASSERT_TRUE(Sync(*b));
    // A's second exchange is what brings it B's rows, which reached the server only during B's
    // exchange.
    ASSERT_TRUE(Sync(*a));
    for (SimStation* station : {a.get(), b.get()}) {
        SCOPED_TRACE(station->m_name);
        // Each station checks its own rows and the other's. For one side the server had to give
        // new keys and rewrite key_subj, arr_key_category, the exam's references and the book's
        // file name to match.
        for (const std::string tag : {"А", "Б"}) {
            const long long subject = station->Find("subject", "name", "Тема " + tag);
            const long long category = station->Find("category", "name", "Категория " + tag);
            ASSERT_NE(subject, 0) << tag << m_server.Log();
            ASSERT_NE(category, 0) << tag;
            for (int i = 1; i <= 2; ++i) {
                const long long question = station->Find("question", "body", "Вопрос " + tag + std::to_string(i));
                ASSERT_NE(question, 0);
                const Row& row = station->m_tables["question"][question];
                EXPECT_EQ(Get(row, "key_subj"), std::to_string(subject));
                EXPECT_EQ(Get(row, "arr_key_category"), "1;" + std::to_string(category) + ";");
            }
            const Row& exam = station->m_tables["exam"][station->Find("exam", "name", "Экзамен " + tag)];
            EXPECT_EQ(Get(exam, "key_category"), std::to_string(category));
            EXPECT_EQ(Get(exam, "arr_key_subj"), "2;" + std::to_string(subject) + ";");
            const long long book = station->Find("book", "name", "Книга " + tag);
            ASSERT_NE(book, 0);
            const std::string file = Get(station->m_tables["book"][book], "file");
            // Renaming each file after its book's key keeps the two zq_book_2.txt documents from
            // overwriting each other.
            EXPECT_EQ(file, "zq_book_" + std::to_string(book) + ".txt");
            EXPECT_EQ(station->m_documents[file], "содержание " + tag);
        }
        // Four supplied questions, plus two from A and two from B, make eight.
        EXPECT_EQ(station->Live("question").size(), 8u);
    }
}

TEST_F(ServerSync, SessionsOfTwoStationsAreKeptApartAndListedInTheJournal) {
    auto a = NewStation("Станция А");
    auto b = NewStation("Станция Б");
    // The same key at both stations; 2461388.9 is 14 December 2026, 09:36 UTC.
    a->Insert("session", {{"user_name", "Иванов И.И."}, {"date_begin", "2461388.9"}, {"date_end", "2461388.91"},
                          {"num_q_all", "2"}, {"num_q_ok", "2"}, {"status", "1"}, {"name_exam", "<b>Спасатель</b>"}});
    // Besides the names, this row differs from Сидоров's only in date_end 0.0 and zero question
    // counts; that is the row the HTML sheet leaves out.
    b->Insert("session", {{"user_name", "Петров <script>"}, {"date_begin", "2461388.9"}, {"date_end", "0.0"},
                          {"num_q_all", "0"}, {"num_q_ok", "0"}, {"status", "0"}, {"name_exam", "Спасатель"}});
    b->Insert("session", {{"user_name", "Сидоров С.С."}, {"date_begin", "2461388.92"}, {"date_end", "2461388.93"},
                          {"num_q_all", "2"}, {"num_q_ok", "0"}, {"status", "0"}, {"name_exam", "Спасатель"}});
    ASSERT_TRUE(Sync(*a));
    ASSERT_TRUE(Sync(*b));
    ASSERT_TRUE(Sync(*a));
    // Sessions stay at the station that made them: A keeps its one session and B its two, even
    // though the same key exists at both.
    EXPECT_EQ(a->m_tables["session"].size(), 1u);
    EXPECT_EQ(b->m_tables["session"].size(), 2u);

    // All three sessions are listed under their own station for that day; a later day lists none
    // of them.
    const std::string csv = Journal("--date 2026-12-14 --csv");
    EXPECT_NE(csv.find("\"Станция А\",\"Иванов И.И.\""), std::string::npos) << csv;
    EXPECT_NE(csv.find("\"Станция Б\",\"Петров <script>\""), std::string::npos) << csv;
    EXPECT_NE(csv.find("\"Станция Б\",\"Сидоров С.С.\""), std::string::npos) << csv;
    // The station name is quoted because Run passes the arguments through the shell.
    const std::string html = Journal("--date 2026-12-14 --station 'Станция Б' --html");
    EXPECT_EQ(html.find("Иванов"), std::string::npos);
    EXPECT_EQ(html.find("Петров"), std::string::npos) << "an unfinished session is not on the sheet";
    EXPECT_NE(html.find("<td>Станция Б</td><td style=\"white-space:nowrap\">Сидоров С.С.</td>"), std::string::npos)
        << html;
    const std::string other = Journal("--date 2026-12-15 --csv");
    EXPECT_EQ(other.find("Иванов"), std::string::npos);
}

TEST_F(ServerSync, AConcurrentEditIsDecidedByTheLaterStampAndLoggedWithBothVersions) {
    auto a = NewStation("Станция А");
    auto b = NewStation("Станция Б");
    ASSERT_TRUE(Sync(*a));
    ASSERT_TRUE(Sync(*b));
    // A edits first with an earlier stamp and B edits later, both starting from the same row.
    a->SetClock("20261214T110000.000");
    a->Update("question", 1, {{"body", "Версия А"}});
    b->SetClock("20261214T120000.000");
    b->Update("question", 1, {{"body", "Версия Б"}});
    // A's version reaches the server first, so B's later-stamped version arrives as a conflict, is
    // kept, and reaches A on the third exchange.
    ASSERT_TRUE(Sync(*a));
    ASSERT_TRUE(Sync(*b));
    ASSERT_TRUE(Sync(*a));
    EXPECT_EQ(Get(a->m_tables["question"][1], "body"), "Версия Б");
    EXPECT_EQ(Get(b->m_tables["question"][1], "body"), "Версия Б");
    EXPECT_NE(m_server.Log().find("conflict: question row 1"), std::string::npos) << m_server.Log();
    // Stopped before the store is opened, so the server process no longer writes to it.
    m_server.Stop();
    tarvilserver::SqliteSyncStore store(m_server.m_data);
    const auto conflicts = store.Conflicts();
    ASSERT_EQ(conflicts.size(), 1u);
    EXPECT_EQ(conflicts[0].kept, "station");
    EXPECT_EQ(Get(conflicts[0].serverFields, "body"), "Версия А");
    EXPECT_EQ(Get(conflicts[0].stationFields, "body"), "Версия Б");
}

TEST_F(ServerSync, AReinstalledStationGetsEverythingBackAndDeletesNothing) {
    auto a = NewStation("Станция А");
    // The own subject gets key 3, after the two supplied subjects, and the question refers to it
    // through key_subj 3.
    a->Insert("subject", {{"name", "Своя тема"}});
    a->Insert("question", {{"body", "Свой вопрос"}, {"key_subj", "3"}, {"arr_key_category", "2;"}});
    ASSERT_TRUE(Sync(*a));
    // A fresh station under the same name, holding only the supplied base; its exchange must
    // return A's own rows and delete nothing at the server.
    auto reinstalled = NewStation("Станция А");
    ASSERT_TRUE(Sync(*reinstalled));
    const long long subject = reinstalled->Find("subject", "name", "Своя тема");
    const long long question = reinstalled->Find("question", "body", "Свой вопрос");
    ASSERT_NE(question, 0);
    // Whatever key the subject got at the reinstalled station, the question's reference follows
    // it.
    EXPECT_EQ(Get(reinstalled->m_tables["question"][question], "key_subj"), std::to_string(subject));
    auto b = NewStation("Станция Б");
    ASSERT_TRUE(Sync(*b));
    // B still receives the question, so the server kept it.
    EXPECT_NE(b->Find("question", "body", "Свой вопрос"), 0);
}

TEST_F(ServerSync, AWrongPasswordOrUnknownStationGetsNothingAndIsDisconnected) {
    struct Case { const char* name; const char* password; };
    // A wrong password, a name the server does not know with another station's valid password, and
    // an empty name and password.
    for (const Case& c : {Case{"Станция А", "guess"}, Case{"Чужая", "secret of Станция А"}, Case{"", ""}}) {
        SimStation intruder(c.name, c.password);
        SupplyBase(intruder);
        StationSocket socket(buildkeys::kCodecKey);
        ASSERT_TRUE(socket.Connect(m_server.Port()));
        socket.Send(intruder.Keys());
        std::vector<SimMessage> messages;
        // The test expects Receive to return false within 3000 ms because the server has closed
        // the connection.
        EXPECT_FALSE(socket.Receive(messages, 3000)) << c.name << ": still connected";
        EXPECT_TRUE(messages.empty()) << c.name;
    }
    EXPECT_NE(m_server.Log().find("refused"), std::string::npos);
    // The wrong password that was tried must not appear anywhere in the log.
    EXPECT_EQ(m_server.Log().find("guess"), std::string::npos) << "a password in the log";
}

// Connections read through one buffer of the server: pieces of two stations' messages
// that arrive in turns must each end up in their own station's message.
TEST_F(ServerSync, MessagesOfTwoStationsArrivingInInterleavedPiecesAreEachHandledWhole) {
    auto a = NewStation("Станция А");
    auto b = NewStation("Станция Б");
    a->Insert("question", {{"body", "Вопрос станции А"}, {"key_subj", "1"}, {"arr_key_category", "1;"}});
    b->Insert("subject", {{"name", "Тема станции Б"}});
    StationSocket socketA(buildkeys::kCodecKey), socketB(buildkeys::kCodecKey);
    ASSERT_TRUE(socketA.Connect(m_server.Port()));
    ASSERT_TRUE(socketB.Connect(m_server.Port()));
    // Each stream is the station's name message followed by its keys message, framed by that
    // station's own socket.
    std::vector<unsigned char> bytesA = socketA.Frame(a->SetName()), bytesB = socketB.Frame(b->SetName());
    for (const auto& [bytes, station, socket] :
         {std::make_tuple(&bytesA, a.get(), &socketA), std::make_tuple(&bytesB, b.get(), &socketB)}) {
        const std::vector<unsigned char> keys = socket->Frame(station->Keys());
        bytes->insert(bytes->end(), keys.begin(), keys.end());
    }
    // Sends 7-byte pieces in turns, A then B, with a pause of 1 ms after each: bytes 0 to 6 of A,
    // then bytes 0 to 6 of B, then 7 to 13 of each. Once its stream is used up, the shorter one is
    // skipped, and its last piece is whatever is left.
    constexpr std::size_t kPiece = 7;
    for (std::size_t at = 0; at < std::max(bytesA.size(), bytesB.size()); at += kPiece)
        for (auto [bytes, socket] : {std::make_pair(&bytesA, &socketA), std::make_pair(&bytesB, &socketB)})
            if (at < bytes->size()) {
                const auto begin = bytes->begin() + std::ptrdiff_t(at);
                ASSERT_TRUE(socket->SendBytes({begin, begin + std::ptrdiff_t(std::min(kPiece, bytes->size() - at))}));
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
    // Continues each exchange on the socket whose opening was sent by hand above.
    ASSERT_TRUE(Converse(*a, socketA, 400, 20000, false)) << m_server.Log();
    ASSERT_TRUE(Converse(*b, socketB, 400, 20000, false)) << m_server.Log();
    socketA.Close();
    socketB.Close();
    // Each station's own row reached the centre: the other receives it.
    ASSERT_TRUE(Sync(*a)) << m_server.Log();
    ASSERT_TRUE(Sync(*b)) << m_server.Log();
    EXPECT_NE(a->Find("subject", "name", "Тема станции Б"), 0) << m_server.Log();
    EXPECT_NE(b->Find("question", "body", "Вопрос станции А"), 0) << m_server.Log();
    // No refusal means no piece was taken for part of the other station's message.
    EXPECT_EQ(m_server.Log().find("refused"), std::string::npos) << m_server.Log();
}

TEST_F(ServerSync, AStationLeavingInTheMiddleOfALargeDocumentGetsItNextTime) {
    auto a = NewStation("Станция А");
    const long long book = a->Insert("book", {{"title", "Т"}, {"name", "Большой"}, {"file", "zq_book_2.bin"}});
    // 30 << 20 is 31,457,280 bytes, filled below with varied byte values.
    std::string large(30u << 20, '\0');
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>((i * 2654435761u) >> 13);
    a->m_documents["zq_book_2.bin"] = large;
    // Long quiet periods: making and compressing a frame of 60 MB of text takes a while.
    ASSERT_TRUE(Sync(*a, 20000)) << m_server.Log();
    // Key 2 follows the supplied book, key 1.
    ASSERT_EQ(book, 2);

    auto b = NewStation("Станция Б");
    {
        StationSocket socket(buildkeys::kCodecKey);
        ASSERT_TRUE(socket.Connect(m_server.Port()));
        socket.Send(b->SetName());
        socket.Send(b->Keys());
        // Read a little of the answer, then vanish.
        std::vector<SimMessage> messages;
        // Only part of the answer is read; the socket closes at the end of the block, in the
        // middle of the transfer.
        socket.Receive(messages, 50, 10);
    }
    // The next full exchange must deliver the whole document.
    ASSERT_TRUE(Sync(*b, 20000)) << m_server.Log();
    const long long atB = b->Find("book", "name", "Большой");
    ASSERT_NE(atB, 0);
    // Compared with == inside EXPECT_TRUE, so a failure does not print two 30 MB strings.
    EXPECT_TRUE(b->m_documents[Get(b->m_tables["book"][atB], "file")] == large);
}

}  // namespace
