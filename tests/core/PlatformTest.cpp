// The platform layer's working files, on Linux and (under Wine) on Windows: made in the
// temporary folder, readable by their owner only, locked against other copies of the
// program, and spared by the clean-up while they are held.
#include "engine/Platform.h"

#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

namespace fs = std::filesystem;

// A temporary folder of the test's own, named by the system's variables for the
// temporary folder of both systems.
class PlatformFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = fs::temp_directory_path() /
                   ("tarvil-platform-" + std::to_string(wxGetProcessId()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        for (const char* name : {"TMPDIR", "TMP", "TEMP"}) {
            wxString old;
            m_old.push_back({name, wxGetEnv(name, &old) ? old : wxString(), !old.empty()});
            wxSetEnv(name, m_folder.string());
        }
    }
    void TearDown() override {
        for (const auto& [name, value, had] : m_old)
            had ? wxSetEnv(name, value) : wxUnsetEnv(name);
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }
    wxString Folder() const { return wxString(m_folder.string()); }

private:
    struct Variable {
        wxString name, value;
        bool had;
    };
    fs::path m_folder;
    std::vector<Variable> m_old;
};

TEST_F(PlatformFilesTest, LockedWorkingFileIsHeldAgainstOtherCopies) {
    platform::FileLock lock;
    const wxString path = platform::CreateLockedTempFile("zq_", lock);
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(lock.IsHeld());
    EXPECT_TRUE(wxFileName::FileExists(path));
    EXPECT_EQ(wxFileName(path).GetPath(), wxFileName::DirName(Folder()).GetPath());
    EXPECT_TRUE(wxFileName(path).GetFullName().StartsWith("zq_"));

    platform::FileLock other;
    EXPECT_FALSE(other.Acquire(path));
    lock.Release();
    EXPECT_TRUE(other.Acquire(path));
}

TEST_F(PlatformFilesTest, CleanUpSparesFilesHeldByAnotherCopy) {
    platform::FileLock held;
    const wxString running = platform::CreateLockedTempFile("zq_", held);
    const wxString leftOver = platform::CreateTempFile("zq_");
    const wxString foreign = platform::CreateTempFile("other_");
    ASSERT_FALSE(running.empty());
    ASSERT_FALSE(leftOver.empty());

    platform::RemoveTempFiles("zq_");
    EXPECT_TRUE(wxFileName::FileExists(running));
    EXPECT_FALSE(wxFileName::FileExists(leftOver));
    EXPECT_TRUE(wxFileName::FileExists(foreign));

    held.Release();
    platform::RemoveTempFiles("zq_");
    EXPECT_FALSE(wxFileName::FileExists(running));
}

TEST_F(PlatformFilesTest, WorkingFilesAreNewEachTime) {
    const wxString first = platform::CreateTempFile("zq_");
    const wxString second = platform::CreateTempFile("zq_");
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, second);
#ifndef _WIN32
    struct stat st {};
    ASSERT_EQ(::stat(first.fn_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u) << "readable by others";
#endif
}

}  // namespace
