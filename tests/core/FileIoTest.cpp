#include "engine/FileIo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <cstdlib>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// In a child process: a write of `size` bytes while files may not grow beyond `limit`.
// Exits with 0 when the write was refused with a reason.
[[noreturn]] void WriteWithFileSizeLimit(const std::string& path, rlim_t limit, std::size_t size) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit fileSize = {limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &fileSize);
    std::string error;
    const bool written = fileio::WriteFileAtomically(path, fileio::Bytes(size, 0x17), error);
    std::exit(written || error.empty() ? 1 : 0);
}

class FileIoTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() /
                ("tarvil-fileio-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string Path(const char* name) const { return (m_dir / name).string(); }
    std::size_t FilesInFolder() const {
        return std::distance(fs::directory_iterator(m_dir), fs::directory_iterator());
    }

    fs::path m_dir;
};

TEST_F(FileIoTest, ReplacesContentAndKeepsPermissions) {
    const std::string path = Path("datax.dat");
    std::string error;
    ASSERT_TRUE(fileio::WriteFileAtomically(path, {1, 2, 3}, error)) << error;
    ::chmod(path.c_str(), 0640);
    ASSERT_TRUE(fileio::WriteFileAtomically(path, {4, 5}, error)) << error;

    fileio::Bytes content;
    ASSERT_TRUE(fileio::ReadWholeFile(path, content));
    EXPECT_EQ(content, (fileio::Bytes{4, 5}));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(FilesInFolder(), 1u);
}

// A write that runs out of room (here: a file size limit, as on a full disk) must leave
// the previous file exactly as it was and no debris beside it.
TEST_F(FileIoTest, FailedWriteLeavesPreviousFileIntact) {
    const std::string path = Path("datax.dat");
    const fileio::Bytes previous(3000, 0x42);
    std::string error;
    ASSERT_TRUE(fileio::WriteFileAtomically(path, previous, error));

    EXPECT_EXIT(WriteWithFileSizeLimit(path, 4096, 1 << 20), ::testing::ExitedWithCode(0), "");

    fileio::Bytes content;
    ASSERT_TRUE(fileio::ReadWholeFile(path, content));
    EXPECT_EQ(content, previous);
    EXPECT_EQ(FilesInFolder(), 1u);
}

TEST_F(FileIoTest, MissingFolderIsReported) {
    std::string error;
    EXPECT_FALSE(fileio::WriteFileAtomically(Path("no-such-folder/datax.dat"), {1}, error));
    EXPECT_FALSE(error.empty());
    fileio::Bytes content;
    EXPECT_FALSE(fileio::ReadWholeFile(Path("missing"), content));
}

// Something else in place of a file is refused, not read: a folder (its size is
// meaningless), and a pipe (opening it for reading would wait for a writer for ever).
TEST_F(FileIoTest, OnlyRegularFilesAreRead) {
    fs::create_directory(Path("folder"));
    ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);
    for (const char* name : {"folder", "pipe"}) {
        SCOPED_TRACE(name);
        fileio::Bytes content;
        EXPECT_FALSE(fileio::ReadWholeFile(Path(name), content));
        fileio::InputFile file;
        EXPECT_FALSE(file.Open(Path(name)));
    }
}

// A killed save leaves its temporary sibling "datax.dat.XXXXXX" behind; the next start
// removes those, and nothing else.
TEST_F(FileIoTest, UnfinishedWritesAreRemovedAndNothingElse) {
    for (const char* name : {"datax.dat", "datax.dat.a1B2c3", "datax.dat.zzzzzz", "datax.dat.bak",
                             "datax.dat.toolong1", "other.dat.a1B2c3"})
        std::ofstream(Path(name)) << "x";
    fs::create_directory(Path("datax.dat.folder"));
    fs::create_symlink(Path("other.dat.a1B2c3"), Path("datax.dat.link01"));

    EXPECT_EQ(fileio::RemoveUnfinishedWrites(Path("datax.dat")), 2);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(m_dir))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"datax.dat", "datax.dat.bak", "datax.dat.folder",
                                              "datax.dat.link01", "datax.dat.toolong1",
                                              "other.dat.a1B2c3"}));
}

// A write refused for want of room reports the system's reason, so that the program can
// say "no room left" rather than something vague.
TEST_F(FileIoTest, StreamedWriteReportsWhyItFailed) {
    int code = 0;
    std::string error;
    EXPECT_FALSE(fileio::WriteFileAtomically(
        Path("no-such-folder/datax.dat"),
        [](const fileio::ChunkWriter& write) { return write(nullptr, 0); }, code, error));
    EXPECT_EQ(code, ENOENT);
    EXPECT_FALSE(fileio::WriteFileAtomically(
        Path("datax.dat"), [](const fileio::ChunkWriter&) { return false; }, code, error));
    EXPECT_EQ(code, EIO) << "a producer that gives up";
    EXPECT_EQ(FilesInFolder(), 0u);
}

}  // namespace
