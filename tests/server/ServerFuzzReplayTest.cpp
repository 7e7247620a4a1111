// Replays the server fuzzer's corpus through the same path (codec, login check,
// handlers, store), checks the invariants for every input and, for the hand-made seeds,
// what they must do.
#include "ServerFuzzHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

serverfuzz::InputReport RunBytes(const std::string& bytes) {
    return serverfuzz::RunInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::string Seed(const std::string& name) {
    return ReadFile(fs::path(TARVIL_SERVER_FUZZ_CORPUS_DIR) / ("seed_" + name));
}

TEST(ServerFuzzCorpus, EveryInputKeepsTheInvariants) {
    serverfuzz::Reset();
    std::vector<fs::path> inputs;
    for (const auto& entry : fs::directory_iterator(TARVIL_SERVER_FUZZ_CORPUS_DIR))
        inputs.push_back(entry.path());
    std::sort(inputs.begin(), inputs.end());
    ASSERT_GE(inputs.size(), 12u);
    for (const fs::path& input : inputs) {
        const serverfuzz::InputReport report = RunBytes(ReadFile(input));
        EXPECT_EQ(report.broken, "") << input.filename();
    }
    EXPECT_EQ(serverfuzz::CheckStore(), "");
}

TEST(ServerFuzzCorpus, SeedsDoWhatTheyShould) {
    serverfuzz::Reset();
    // Refused: nothing sent back, the connection closed.
    for (const char* name : {"wrong_password", "unknown_station", "no_auth"}) {
        const serverfuzz::InputReport report = RunBytes(Seed(name));
        EXPECT_TRUE(report.refused) << name;
        EXPECT_EQ(report.sent, 0) << name;
    }
    // A first exchange is answered with requests for every reported row.
    const serverfuzz::InputReport first = RunBytes(Seed("station_first_exchange"));
    EXPECT_FALSE(first.refused);
    EXPECT_EQ(first.messages, 9);
    EXPECT_GE(first.sent, 7);
    // Once stored, the same report needs nothing more.
    const serverfuzz::InputReport again = RunBytes(Seed("station_in_step"));
    EXPECT_EQ(again.sent, 0);
    // Another name on the same connection ends it.
    EXPECT_TRUE(RunBytes(Seed("name_changes_mid_connection")).refused);
    // Documents are kept under the server's own names only.
    EXPECT_EQ(RunBytes(Seed("book_paths")).broken, "");
    EXPECT_FALSE(fs::exists(serverfuzz::DataFolder() / ".." / ".." / "etc" / "passwd"));
    EXPECT_EQ(serverfuzz::CheckStore(), "");
}

}  // namespace
