// The data tool as an administrator runs it: exit codes, messages and outputs.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

class DataToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() /
                ("tarvil-datatool-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Runs the tool with the arguments; returns its exit code, its messages in m_errors.
    int Run(const std::string& arguments, const std::string& password = "секрет") {
        const std::string errors = (m_dir / "stderr.txt").string();
        std::string command;
        if (!password.empty())
            command = "TARVIL_ADMIN_PASSWORD='" + password + "' ";
        command += std::string("'") + TARVIL_DATA_TOOL + "' " + arguments + " 2>'" + errors + "'";
        const int status = std::system(command.c_str());
        m_errors = Read(errors);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string P(const char* name) const { return "'" + (m_dir / name).string() + "'"; }

    fs::path m_dir;
    std::string m_errors;
};

TEST_F(DataToolTest, BuildDecryptEncryptRoundTrip) {
    // The schema lives with the program's own data.
    fs::create_directories(m_dir / "data");
    fs::copy(TARVIL_TEST_DATA_DIR "/program-data", m_dir / "data", fs::copy_options::recursive);
    fs::copy_file(TARVIL_SOURCE_DATA_DIR "/schema.sql", m_dir / "data" / "schema.sql");

    ASSERT_EQ(Run("build --data " + P("data") + " --documents " + P("docs") + " " + P("x.dat")), 0)
        << m_errors;
    EXPECT_TRUE(fs::exists(m_dir / "docs" / "zq_book_1.html"));
    EXPECT_TRUE(fs::exists(m_dir / "docs" / "zq_book_2.html"));  // from "first aid.html"
    EXPECT_EQ(fs::file_size(m_dir / "x.dat") % 8, 0u);

    ASSERT_EQ(Run("decrypt " + P("x.dat") + " " + P("x.sqlite")), 0) << m_errors;
    EXPECT_EQ(Read(m_dir / "x.sqlite").substr(0, 16), std::string("SQLite format 3\0", 16));
    ASSERT_EQ(Run("encrypt " + P("x.sqlite") + " " + P("y.dat")), 0) << m_errors;
    EXPECT_EQ(Read(m_dir / "y.dat"), Read(m_dir / "x.dat"));
}

TEST_F(DataToolTest, BadInputFailsClearlyAndLeavesOutputsAlone) {
    std::ofstream(m_dir / "twelve.dat") << "twelve bytes";
    std::ofstream(m_dir / "text.sqlite") << "not a database at all";
    std::ofstream(m_dir / "out") << "previous";

    struct Case { std::string arguments; int code; const char* message; };
    const Case cases[] = {
        {"", 2, "usage"},
        {"frobnicate a b", 2, "usage"},
        {"decrypt " + P("missing.dat") + " " + P("out"), 1, "cannot read"},
        {"decrypt " + P("twelve.dat") + " " + P("out"), 1, "not a multiple of 8"},
        {"encrypt " + P("text.sqlite") + " " + P("out"), 1, "not an SQLite database"},
        {"encrypt " + P("out") + " " + P("out"), 1, "must differ"},
        {"build --data " + P("no-such-folder") + " " + P("out"), 1, "cannot read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        EXPECT_EQ(Run(c.arguments), c.code);
        EXPECT_NE(m_errors.find(c.message), std::string::npos) << m_errors;
        EXPECT_EQ(Read(m_dir / "out"), "previous");
    }
    EXPECT_EQ(Run("build " + P("out"), ""), 2);  // no password given
    EXPECT_NE(m_errors.find("TARVIL_ADMIN_PASSWORD"), std::string::npos);
    EXPECT_EQ(Read(m_dir / "out"), "previous");
    // Nothing half-written is left beside the outputs.
    for (const auto& entry : fs::directory_iterator(m_dir))
        EXPECT_EQ(entry.path().filename().string().find("out."), std::string::npos)
            << entry.path();
}

TEST_F(DataToolTest, DataFileOfAnotherKeyIsRecognised) {
    // 16 bytes that decipher to a stored length that fits but hold no database.
    std::ofstream(m_dir / "foreign.dat", std::ios::binary) << std::string(16, '\0');
    const int code = Run("decrypt " + P("foreign.dat") + " " + P("out.sqlite"));
    EXPECT_EQ(code, 1);
    EXPECT_NE(m_errors.find("another key"), std::string::npos) << m_errors;
    EXPECT_FALSE(fs::exists(m_dir / "out.sqlite"));
}

// What the build does beside the program on every build: pictures refreshed, the user's
// data file and documents never replaced.
TEST_F(DataToolTest, PlacingProgramDataKeepsTheUsersFiles) {
    fs::create_directories(m_dir / "data");
    fs::copy(TARVIL_TEST_DATA_DIR "/program-data", m_dir / "data", fs::copy_options::recursive);
    fs::copy_file(TARVIL_SOURCE_DATA_DIR "/schema.sql", m_dir / "data" / "schema.sql");
    fs::create_directories(m_dir / "data" / "files");
    std::ofstream(m_dir / "data" / "files" / "embl.png") << "picture v1";
    const std::string place = std::string("'") + TARVIL_CMAKE + "' -DDATA_DIR=" + P("data") +
                              " -DBIN_DIR=" + P("bin") + " -DDATA_TOOL='" + TARVIL_DATA_TOOL +
                              "' -DADMIN_PASSWORD=x -P '" + TARVIL_PLACE_SCRIPT + "' >/dev/null";

    ASSERT_EQ(std::system(place.c_str()), 0);
    ASSERT_TRUE(fs::exists(m_dir / "bin" / "datax.dat"));
    EXPECT_EQ(Read(m_dir / "bin" / "files" / "embl.png"), "picture v1");

    std::ofstream(m_dir / "bin" / "datax.dat") << "the user's data";
    std::ofstream(m_dir / "bin" / "db_files" / "zq_book_1.html") << "the user's document";
    std::ofstream(m_dir / "data" / "files" / "embl.png") << "picture v2";
    ASSERT_EQ(std::system(place.c_str()), 0);
    EXPECT_EQ(Read(m_dir / "bin" / "datax.dat"), "the user's data");
    EXPECT_EQ(Read(m_dir / "bin" / "db_files" / "zq_book_1.html"), "the user's document");
    EXPECT_EQ(Read(m_dir / "bin" / "files" / "embl.png"), "picture v2");
}

}  // namespace
