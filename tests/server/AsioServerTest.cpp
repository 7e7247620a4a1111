// The server's sockets, run in this thread one handler at a time, so that what a station
// can read between two handlers is seen as it is.
#include "AsioServer.h"
#include "SimStation.h"
#include "SqliteSyncStore.h"
#include "SyncServerCore.h"

#include "BuildKeys.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

namespace {

TEST(AsioServerWrites, EverythingAnsweredToOneMessageLeavesInOneBurst) {
    ASSERT_GE(sodium_init(), 0);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tarvil-asio-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    {
        tarvilserver::SqliteSyncStore store(folder.string());
        ASSERT_TRUE(store.IsOpen()) << store.Error();
        char hash[crypto_pwhash_STRBYTES];
        ASSERT_EQ(crypto_pwhash_str(hash, "secret", 6, crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN), 0);
        std::ostringstream log;
        tarvilserver::SyncServerCore core(store, {{"Станция А", hash}}, log, buildkeys::kCodecKey);
        asio::io_context io;
        tarvilserver::AsioServer server(io, core, log, buildkeys::kCodecKey);
        std::string error;
        ASSERT_TRUE(server.Listen("127.0.0.1", 0, error)) << error;

        // A station with rows of three tables that the centre lacks: its report is answered
        // with a request for each table, three frames.
        SimStation station("Станция А", "secret");
        station.Insert("category", {{"name", "Спасатели"}});
        station.Insert("subject", {{"name", "Первая помощь"}});
        station.Insert("question", {{"body", "Вопрос"}, {"key_subj", "1"}, {"arr_key_category", "1;"}});
        StationSocket socket(buildkeys::kCodecKey);
        ASSERT_TRUE(socket.Connect(server.Port()));
        ASSERT_TRUE(socket.Send(station.SetName()));
        ASSERT_TRUE(socket.Send(station.Keys()));

        // Handler by handler until the first answer can be read; then, without running the
        // server further, all of them can.
        std::vector<SimMessage> messages;
        for (int step = 0; step < 500 && messages.empty(); ++step) {
            io.run_one_for(std::chrono::milliseconds(20));
            ASSERT_TRUE(socket.Receive(messages, 5, 5));
        }
        ASSERT_TRUE(socket.Receive(messages, 100, 100));
        std::vector<std::string> tables;
        for (const SimMessage& message : messages) {
            EXPECT_EQ(message.Target(), "get_entity");
            tables.push_back(message.header.count("tname") ? message.header.at("tname") : "");
        }
        EXPECT_EQ(tables, (std::vector<std::string>{"category", "subject", "question"})) << log.str();
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
