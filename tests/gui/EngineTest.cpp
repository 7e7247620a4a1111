#include "TestEnvironment.h"

#include "engine/CEngine.h"
#include "engine/Platform.h"

#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>
#include <wx/config.h>
#include <wx/ffile.h>

#include <csignal>
#include <fstream>

namespace {

using namespace testenv;

const wchar_t kIntegrity[] = L"Нарушена целостность данных! Необходима повторная установка приложения.";

class EngineTest : public ProgramFolderTest {};

TEST_F(EngineTest, QueryCollectsRowsOfEveryStatementWithNullsAbsent) {
    OpenSuppliedDatabase();
    CEngine& engine = CEngine::Get();
    Rows rows = {Row{{"stale", "row"}}};
    engine.Query("SELECT 1 AS a, NULL AS b, 'x' AS c; SELECT 'y' AS c UNION ALL SELECT 'z';", rows);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].count("b"), 0u);
    EXPECT_EQ(rows[0]["b"], "");
    EXPECT_EQ(rows[0]["a"], "1");
    EXPECT_EQ(rows[1]["c"], "y");
    EXPECT_EQ(rows[2]["c"], "z");

    engine.Query("SELECT MAX(key) AS key FROM session;", rows);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].count("key"), 0u);

    engine.Query(L"SELECT name FROM category WHERE name = 'Аттестация';", rows);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(CEngine::FromUtf8(rows[0]["name"]), L"Аттестация");
}

// QueryEach makes each row afresh but lends it the text storage of the last row;
// whatever a handler did to the last row, each row holds exactly its own non-NULL values.
TEST_F(EngineTest, QueryEachHandsEachRowOnlyItsOwnValues) {
    OpenSuppliedDatabase();
    CEngine& engine = CEngine::Get();
    const struct Case {
        const char* statement;
        Rows expected;
    } cases[] = {
        {"SELECT '1' AS a, NULL AS b UNION ALL SELECT NULL, '2' UNION ALL SELECT '3', '4' "
         "UNION ALL SELECT NULL, NULL;",
         {{{"a", "1"}}, {{"b", "2"}}, {{"a", "3"}, {"b", "4"}}, {}}},
        {"SELECT 'p' AS a, NULL AS a UNION ALL SELECT NULL, 'q' UNION ALL SELECT 'r', 's';",
         {{{"a", "p"}}, {{"a", "q"}}, {{"a", "s"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        Rows seen;
        engine.QueryEach(c.statement, [&seen](Row& row) {
            seen.push_back(row);
            // Handlers may take texts out of the row and add keys of their own.
            for (auto& [name, value] : row) std::string taken = std::move(value);
            row["added by the handler"] = "x";
        });
        EXPECT_EQ(seen, c.expected);
    }
}

TEST_F(EngineTest, QueryOnClosedDatabaseGivesNothing) {
    Rows rows = {Row{{"stale", "row"}}};
    CEngine::Get().Query("SELECT 1;", rows);
    EXPECT_TRUE(rows.empty());
}

TEST_F(EngineTest, FailingQueryShowsBothMessagesAndExitsWithZero) {
    EXPECT_EXIT(
        {
            OpenSuppliedDatabase();
            Rows rows;
            wxTEST_DIALOG(CEngine::Get().Query("SELECT * FROM nowhere;", rows),
                          ExpectMessage(kIntegrity), ExpectMessage("SELECT * FROM nowhere;"));
            std::_Exit(5);  // not reached
        },
        ::testing::ExitedWithCode(0),
        "\\[message box\\] [^\n]+\n\\[message box\\] SELECT \\* FROM nowhere;");
}

TEST_F(EngineTest, FailingStatementsAreReportedAndTheProgramGoesOn) {
    OpenSuppliedDatabase();
    CEngine& engine = CEngine::Get();
    int first = 0, second = 0;
    wxTEST_DIALOG((first = engine.Execute("UPDATE nowhere SET a = 1;"),
                   second = engine.Execute("INSERT INTO category(nope) VALUES(1);")),
                  ExpectMessage("Error sqlite3_exec"), ExpectMessage("UPDATE nowhere SET a = 1;"),
                  ExpectMessage("Error sqlite3_exec"),
                  ExpectMessage("INSERT INTO category(nope) VALUES(1);"));
    EXPECT_EQ(first, 1);  // SQLITE_ERROR
    EXPECT_EQ(second, 1);
    EXPECT_EQ(engine.Execute(L"UPDATE category SET name = 'О''Нил' WHERE key = '1';"), 0);
    Rows rows;
    engine.Query("SELECT name FROM category WHERE key = '1';", rows);
    EXPECT_EQ(CEngine::FromUtf8(rows.at(0)["name"]), L"О'Нил");
}

TEST_F(EngineTest, DatabaseThatCannotBeOpenedEndsTheProgram) {
    EXPECT_EXIT(
        {
            CEngine::Get().m_tempFile = "/no/such/folder/zq_db";
            wxTEST_DIALOG(CEngine::Get().OpenDatabase(),
                          ExpectMessage(L"Невозможно подключиться к базе"));
            std::_Exit(5);
        },
        ::testing::ExitedWithCode(0), "\\[message box\\]");
}

struct DataFileCase {
    const char* name;
    std::vector<unsigned char> content;  // empty name: no file at all
    const wchar_t* message;
};

TEST_F(EngineTest, DamagedDataFilesEndTheProgramWithTheirMessage) {
    std::vector<unsigned char> stored16(16, 0);
    {  // a 16-byte file whose stored length (after deciphering) exceeds 12
        BlowfishCipher cipher = CEngine::Get().m_cipher;
        stored16[0] = 13;
        cipher.EncryptBuffer(stored16.data(), stored16.data(), 16);
    }
    const DataFileCase cases[] = {
        {"missing", {}, L"Невозможно открыть файл с данными"},
        {"empty", std::vector<unsigned char>(), L"Нарушена целостность файла данных (1)! Необходима повторная установка приложения."},
        {"twelve bytes", std::vector<unsigned char>(12, 1), L"Нарушена целостность файла данных (1)! Необходима повторная установка приложения."},
        {"stored length too large", stored16, L"Нарушена целостность файла данных (2)! Необходима повторная установка приложения."},
    };
    for (const DataFileCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(DataFile());
        if (std::string(c.name) != "missing") {
            std::ofstream out(DataFile(), std::ios::binary);
            out.write(reinterpret_cast<const char*>(c.content.data()), c.content.size());
        }
        EXPECT_EXIT(
            {
                wxTEST_DIALOG(CEngine::Get().LoadDataFile(), ExpectMessage(c.message));
                std::_Exit(5);
            },
            ::testing::ExitedWithCode(0), "\\[message box\\]");
    }
}

TEST_F(EngineTest, SaveAndLoadRoundTripTheWorkingFile) {
    CEngine& engine = CEngine::Get();
    const std::string image = "not really a database, 37 bytes long";
    {
        std::ofstream out(engine.m_tempFile.utf8_string(), std::ios::binary | std::ios::trunc);
        out << image;
    }
    engine.SaveDataFile();
    EXPECT_EQ(fs::file_size(DataFile()), BlowfishCipher::PaddedLength(image.size() + 4));
    EXPECT_EQ(DecipherDataFile(DataFile()), datafile::Bytes(image.begin(), image.end()));

    { std::ofstream wipe(engine.m_tempFile.utf8_string(), std::ios::trunc); }
    engine.LoadDataFile();
    std::ifstream in(engine.m_tempFile.utf8_string(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), image);
}

TEST_F(EngineTest, SaveWithoutWorkingFileKeepsTheDataFile) {
    const auto before = DecipherDataFile(DataFile());
    EXPECT_EXIT(
        {
            fs::remove(CEngine::Get().m_tempFile.utf8_string());
            wxTEST_DIALOG(CEngine::Get().SaveDataFile(),
                          ExpectMessage(L"Невозможно открыть файл с данными"));
            std::_Exit(5);
        },
        ::testing::ExitedWithCode(0), "\\[message box\\]");
    EXPECT_EQ(DecipherDataFile(DataFile()), before);
}

TEST_F(EngineTest, WorkingFileIsPrivateUniqueAndLocked) {
    const wxString path = CEngine::Get().m_tempFile;
    const fs::path file(path.utf8_string());
    EXPECT_EQ(file.parent_path(), TempFolder());
    EXPECT_EQ(file.filename().string().rfind("zq_", 0), 0u);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const int fd = ::open(file.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0) << "the working file must be locked";
    ::close(fd);
}

// At exit the engine empties its working file and removes the "zq_" files of the
// temporary folder, except a file that another running copy holds.
TEST_F(EngineTest, ExitRemovesTemporaryFilesButSparesAnotherCopysWorkingFile) {
    // This process's own engine stands for another running copy of the program.
    const std::string ownWorkingFile =
        fs::path(CEngine::Get().m_tempFile.utf8_string()).filename().string();
    const fs::path other = TempFolder() / "zq_other_copy";
    const fs::path unrelated = TempFolder() / "keep_me";
    EXPECT_EXIT(
        {
            OpenSuppliedDatabase();
            CEngine::Get().CloseDatabase();
            std::ofstream(TempFolder() / "zq_book_copy.pdf") << "copy";
            std::ofstream(unrelated) << "x";
            std::ofstream(other) << "other";
            const int fd = ::open(other.c_str(), O_RDONLY);  // as another copy would
            if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
                std::_Exit(6);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    std::vector<std::string> expected = {ownWorkingFile, "zq_other_copy"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(TempFilesWithPrefix("zq_"), expected);
    EXPECT_TRUE(fs::exists(unrelated));
}

TEST_F(EngineTest, ConfigurationValuesReachTheStoreAsWritten) {
    wxConfigBase* config = CEngine::Get().m_config;
    ASSERT_TRUE(config->Write("/signature/sig", wxString(L"Иванов И. И.")));
    ASSERT_TRUE(config->Write("zqhtmlwindow/x1", 15L));
    wxFFile file((ProcessRoot() / "home" / ".zq_rovax_education").string(), "rb");
    ASSERT_TRUE(file.IsOpened()) << "values must be written out at once";
    wxString text;
    file.ReadAll(&text, wxConvUTF8);
    EXPECT_NE(text.Find(L"Иванов И. И."), wxNOT_FOUND);
    EXPECT_NE(text.Find("x1=15"), wxNOT_FOUND);
}

TEST_F(EngineTest, PermitsAreListedInKeyOrder) {
    std::vector<std::string> keys;
    for (const auto& [key, description] : CEngine::Get().permits)
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"edit_books", "edit_category", "edit_exam",
                                              "edit_question", "edit_subject", "export_question",
                                              "sett_network", "view_exams"}));
    EXPECT_EQ(CEngine::Get().permits["view_exams"], L"Разрешен порсмотр экзаменов");
}

TEST_F(EngineTest, MessageBoxReturnsTheChosenButton) {
    int answer = 0;
    wxTEST_DIALOG(answer = CEngine::Get().ShowMessage(nullptr, L"Удалить?", L"Внимание",
                                                      wxYES_NO | wxICON_QUESTION),
                  ExpectMessage(L"Удалить?", wxID_NO));
    EXPECT_EQ(answer, wxID_NO);
}

TEST_F(EngineTest, HexFilesAndSmallHelpers) {
    const wxString path = wxString((ProgramFolder() / "bytes.bin").string());
    CEngine::WriteHexToFile(path, "00FF6162");
    EXPECT_EQ(fs::file_size(path.utf8_string()), 4u);
    EXPECT_EQ(CEngine::ReadFileAsHex(path), "00FF6162");
    EXPECT_EQ(CEngine::ReadFileAsHex(path + ".missing"), "");

    wxString text = "3;7;";
    CEngine::StripLastChar(text, ';');
    EXPECT_EQ(text, "3;7");
    CEngine::StripLastChar(text, ';');
    EXPECT_EQ(text, "3;7");
    wxString empty;
    CEngine::StripLastChar(empty, ';');
    EXPECT_TRUE(empty.empty());

    EXPECT_EQ(CEngine::Format(32, "%s", std::string(40, 'q').c_str()), std::string(31, 'q'));
    EXPECT_EQ(CEngine::SqlEscape(wxString(L"О'Нил")), L"О''Нил");
    EXPECT_EQ(CEngine::GetExeFolder(), wxString(ProgramFolder().string()));
}

// The exit's clean-up touches regular files only: opening a pipe named like the
// program's files would wait for ever, and a link would let it lock or remove what it
// points to.
TEST_F(EngineTest, ExitCleanUpOpensOnlyRegularFiles) {
    const fs::path pipe = TempFolder() / "zq_pipe";
    const fs::path link = TempFolder() / "zq_link";
    const fs::path folder = TempFolder() / "zq_folder";
    const fs::path outside = ProgramFolder() / "precious.txt";
    if (!InDeathTestChild()) {
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        std::ofstream(outside) << "keep";
        fs::create_symlink(outside, link);
        fs::create_directory(folder);
    }
    EXPECT_EXIT(
        {
            CEngine::Get();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(pipe)));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(fs::is_directory(folder));
    fs::remove(pipe);
    fs::remove(link);
    fs::remove(folder);
}

// Something that is not a file in place of the data file is a data file that cannot be
// opened; a pipe must not make the start wait for ever.
TEST_F(EngineTest, FolderOrPipeInPlaceOfTheDataFileCannotBeOpened) {
    for (const char* kind : {"folder", "pipe"}) {
        SCOPED_TRACE(kind);
        fs::remove_all(DataFile());
        if (std::string(kind) == "folder")
            fs::create_directory(DataFile());
        else
            ASSERT_EQ(::mkfifo(DataFile().c_str(), 0600), 0);
        EXPECT_EXIT(
            {
                wxTEST_DIALOG(CEngine::Get().LoadDataFile(),
                              ExpectMessage(L"Невозможно открыть файл с данными"));
                std::_Exit(5);
            },
            ::testing::ExitedWithCode(0), "\\[message box\\]");
    }
}

// A temporary folder without room for the working file is said to be full; the data
// file, which is sound, is not called damaged.
TEST_F(EngineTest, FullTemporaryFolderIsReportedAsSuch) {
    EXPECT_EXIT(
        {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit fileSize {};
            ::getrlimit(RLIMIT_FSIZE, &fileSize);
            fileSize.rlim_cur = 4096;  // files stop growing as on a full disk
            ::setrlimit(RLIMIT_FSIZE, &fileSize);
            wxTEST_DIALOG(CEngine::Get().LoadDataFile(),
                          ExpectMessage(L"Во временной папке недостаточно места, чтобы развернуть "
                                        L"базу данных. Освободите место на диске и запустите "
                                        L"программу снова."));
            std::_Exit(5);
        },
        ::testing::ExitedWithCode(0), "\\[message box\\]");
}

}  // namespace
