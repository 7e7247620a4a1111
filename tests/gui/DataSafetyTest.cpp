// No record is lost when the program dies: the data file kept current while the program
// runs, failed saves that keep the only copy, recovery of a dead run's working file, an
// orderly stop on a signal, one program per folder, and a table of SIGKILLs.
#include "TraineeTestSupport.h"

#include "engine/CEngine.h"
#include "engine/DataFileCheckpoint.h"
#include "engine/FileIo.h"
#include "engine/Platform.h"
#include "testing/DialogEnterPersonal.h"
#include "testing/PanelMainTest.h"

#include <sqlite3.h>
#include <wx/app.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <csignal>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <spawn.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using namespace testenv;
using namespace std::chrono_literals;

class DataSafetyTest : public ProgramFolderTest {
protected:
    void TearDown() override {
        CEngine::SetMessageHandlerForTests(nullptr);
        ProgramFolderTest::TearDown();
    }

    std::vector<std::string> DataFileValues(const std::string& sql) {
        return QueryImage(DecipherDataFile(DataFile()), sql);
    }

    // Replaces the program folder by a plain file, so that nothing can be written into
    // it (as the owner of every file, a test cannot take the right to write away).
    void BlockProgramFolder() {
        fs::rename(ProgramFolder(), BlockedAway());
        std::ofstream(ProgramFolder()) << "not a folder";
    }
    void UnblockProgramFolder() {
        fs::remove(ProgramFolder());
        fs::rename(BlockedAway(), ProgramFolder());
    }
    fs::path BlockedAway() const { return ProgramFolder().string() + ".away"; }
};

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every change the program makes reaches the data file within 2 seconds, and a burst
// of changes is saved together rather than once per statement.
TEST_F(DataSafetyTest, ChangesReachTheDataFileWithinTwoSeconds) {
    OpenSuppliedDatabase();
    CEngine& engine = CEngine::Get();
    const std::uint64_t savesBefore = engine.Checkpoint().SavesDone();
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(engine.Execute(wxString::Format(L"INSERT INTO category(name) VALUES('Новая %d');", i)), 0);
    EXPECT_TRUE(engine.Checkpoint().WaitUntilCurrent(2s)) << "2 seconds after the last change";
    EXPECT_EQ(DataFileValues("SELECT count(*) FROM category WHERE name LIKE 'Новая %'"),
              std::vector<std::string>{"20"});
    EXPECT_LE(engine.Checkpoint().SavesDone() - savesBefore, 3u);
    EXPECT_TRUE(engine.WorkingFileIsSaved());
    EXPECT_EQ(fileio::RemoveUnfinishedWrites(DataFile().string()), 0) << "no debris beside it";
}

// The copy is taken between transactions only: a batch in progress is either entirely
// in the data file or not at all.
TEST_F(DataSafetyTest, ABatchInProgressIsNeverHalfSaved) {
    OpenSuppliedDatabase();
    CEngine& engine = CEngine::Get();
    ASSERT_EQ(engine.Execute("BEGIN;"), 0);
    ASSERT_EQ(engine.Execute(L"INSERT INTO category(name) VALUES('Пакет 1');"), 0);
    ASSERT_EQ(engine.Execute("UPDATE sett SET value = 'off' WHERE param = 'trg';"), 0);
    engine.Checkpoint().ChangeMade();  // as if something else had been committed meanwhile
    std::this_thread::sleep_for(DataFileCheckpoint::kQuietDelay + 500ms);
    EXPECT_EQ(DataFileValues("SELECT count(*) FROM category WHERE name = 'Пакет 1'"),
              std::vector<std::string>{"0"});
    ASSERT_EQ(engine.Execute(L"INSERT INTO category(name) VALUES('Пакет 2');"), 0);
    ASSERT_EQ(engine.Execute("END;"), 0);
    EXPECT_TRUE(engine.Checkpoint().WaitUntilCurrent(2s));
    EXPECT_EQ(DataFileValues("SELECT count(*) FROM category WHERE name LIKE 'Пакет %'"),
              std::vector<std::string>{"2"});
}

// A disk that is full for the data file: the previous data file stays as it was, the
// failure is said once (not once per retry or change), and saving resumes by itself
// once there is room again.
TEST_F(DataSafetyTest, FailingCheckpointKeepsTheFileAndIsReportedOnce) {
    const std::string before = ReadAll(DataFile());
    EXPECT_EXIT(
        {
            int reports = 0;
            CEngine::SetMessageHandlerForTests([&reports](const wxString& message, const wxString&, long) {
                std::cerr << "[message box] " << message.utf8_string() << "\n";
                if (message.StartsWith(L"Не удалось сохранить изменения в файл с данными: на диске "
                                       L"недостаточно места."))
                    ++reports;
                return wxID_OK;
            });
            OpenSuppliedDatabase();
            CEngine& engine = CEngine::Get();
            // Room for the working file as it is, not for a data file (4 to 8 bytes longer).
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit fileSize {};
            ::getrlimit(RLIMIT_FSIZE, &fileSize);
            const rlim_t unlimited = fileSize.rlim_cur;
            fileSize.rlim_cur = fs::file_size(engine.m_tempFile.utf8_string()) + 4;
            ::setrlimit(RLIMIT_FSIZE, &fileSize);
            for (int i = 0; i < 4; ++i) {
                engine.Execute(wxString::Format("UPDATE sett SET value = '%d' WHERE param = 'trg';", i));
                PumpEvents(400);
            }
            PumpEvents(int(std::chrono::milliseconds(DataFileCheckpoint::kRetryDelay).count()) + 500);
            if (reports != 1 || engine.Checkpoint().IsCurrent())
                std::_Exit(10 + reports);
            if (ReadAll(DataFile()) != before)
                std::_Exit(40);
            fileSize.rlim_cur = unlimited;
            ::setrlimit(RLIMIT_FSIZE, &fileSize);
            if (!engine.Checkpoint().WaitUntilCurrent(DataFileCheckpoint::kRetryDelay + 2s))
                std::_Exit(20);
            PumpEvents(100);
            std::_Exit(reports == 1 ? 0 : 30 + reports);
        },
        ::testing::ExitedWithCode(0), "");
    // The child saved again at the end; what matters is that no failed attempt touched it.
    EXPECT_EQ(DataFileValues("SELECT value FROM sett WHERE param = 'trg'"),
              std::vector<std::string>{"3"});
    EXPECT_NE(ReadAll(DataFile()), before);
    EXPECT_EQ(fileio::RemoveUnfinishedWrites(DataFile().string()), 0);
}

// The format stores the database's length in 4 bytes: a change that would grow the
// database past what it can hold is refused with a clear message, and the database and
// its data file stay usable.
TEST_F(DataSafetyTest, DatabaseCannotGrowPastTheFormat) {
    OpenSuppliedDatabase();
    CEngine& engine = CEngine::Get();
    engine.SetDatabaseLimitForTests(fs::file_size(engine.m_tempFile.utf8_string()) + 16384);
    const wxString statement = "INSERT INTO category(name) VALUES(hex(randomblob(100000)));";
    int rc = 0;
    wxTEST_DIALOG(rc = engine.Execute(statement),
                  ExpectMessage(L"База данных достигла наибольшего размера, который может хранить "
                                L"файл с данными (4 ГБ). Изменение не внесено."),
                  ExpectMessage(statement));
    engine.SetDatabaseLimitForTests(0);
    EXPECT_EQ(rc, SQLITE_FULL);
    Rows rows;
    engine.Query("SELECT count(*) AS n FROM category WHERE length(name) > 1000;", rows);
    EXPECT_EQ(rows.at(0)["n"], "0");
    EXPECT_EQ(engine.Execute(L"INSERT INTO category(name) VALUES('После отказа');"), 0);
    EXPECT_TRUE(engine.Checkpoint().WaitUntilCurrent(2s));
    EXPECT_EQ(DataFileValues("SELECT count(*) FROM category WHERE name = 'После отказа'"),
              std::vector<std::string>{"1"});
}

// A final save that fails says why in Russian and offers to try again; when the user
// gives up, the working file (the only copy of the run's changes) stays, and the next
// start offers it for recovery. Dead runs' files that the data file already covers, or
// that are damaged, and the debris of killed saves are removed without a question.
TEST_F(DataSafetyTest, FailedFinalSaveKeepsTheWorkingFileForRecovery) {
    if (!InDeathTestChild()) {
        // A dead run older than the data file, and a damaged one.
        const auto image = DecipherDataFile(DataFile());
        std::ofstream(TempFolder() / "zq_old_run", std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), image.size());
        fs::last_write_time(TempFolder() / "zq_old_run",
                            fs::last_write_time(DataFile()) - std::chrono::hours(1));
        std::ofstream(TempFolder() / "zq_damaged") << std::string("SQLite format 3\0", 16)
                                                   << std::string(5000, 'x');
        std::ofstream(ProgramFolder() / "datax.dat.Ab12Cd") << "killed save";
    }
    EXPECT_EXIT(
        {
            std::vector<wxString> messages;
            CEngine::SetMessageHandlerForTests([&messages](const wxString& message, const wxString&, long style) {
                messages.push_back(message);
                // Try again once, then give up.
                return (style & wxYES_NO) == 0 ? wxID_OK : messages.size() == 1 ? wxID_YES : wxID_NO;
            });
            OpenSuppliedDatabase();
            CEngine& engine = CEngine::Get();
            BlockProgramFolder();
            engine.Execute(L"INSERT INTO category(name) VALUES('Последний сеанс');");
            PumpEvents(600);
            messages.clear();  // the failed checkpoint's report
            engine.CloseDatabase();
            const bool saved = engine.SaveDataFile();
            const wxString expected = L"Не удалось записать файл с данными: ошибка записи (код 20).";
            if (saved || messages.size() != 2 || !messages[0].StartsWith(expected) ||
                !messages[1].StartsWith(expected))
                std::_Exit(7);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    UnblockProgramFolder();
    // Not a database: no dead run's working file, left for the exit's clean-up.
    std::ofstream(TempFolder() / "zq_book_copy.pdf") << "a document, not a database";

    std::vector<wxString> questions;
    CEngine::SetMessageHandlerForTests([&questions](const wxString& message, const wxString&, long) {
        questions.push_back(message);
        return wxID_YES;
    });
    CEngine& engine = CEngine::Get();
    engine.LoadDataFile();
    EXPECT_TRUE(engine.RecoverDeadRuns());
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(questions[0].StartsWith(L"Прошлый сеанс работы программы завершился аварийно"));
    std::vector<std::string> expected = {
        fs::path(engine.m_tempFile.utf8_string()).filename().string(), "zq_book_copy.pdf"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(TempFilesWithPrefix(), expected);
    EXPECT_FALSE(fs::exists(ProgramFolder() / "datax.dat.Ab12Cd"));

    engine.OpenDatabase();
    Rows rows;
    engine.Query(L"SELECT count(*) AS n FROM category WHERE name = 'Последний сеанс';", rows);
    EXPECT_EQ(rows.at(0)["n"], "1");
    EXPECT_TRUE(engine.Checkpoint().WaitUntilCurrent(2s)) << "recovered data is saved at once";
    EXPECT_EQ(DataFileValues("SELECT count(*) FROM category WHERE name = 'Последний сеанс'"),
              std::vector<std::string>{"1"});
}

// A run killed while its last change is only in the working file's write-ahead log (the
// data file could not be saved, the database file itself older than the data file): the
// next start finds the change through the log and recovers it.
TEST_F(DataSafetyTest, KilledRunsChangeInTheLogIsRecovered) {
    EXPECT_EXIT(
        {
            CEngine::SetMessageHandlerForTests([](const wxString&, const wxString&, long) { return wxID_OK; });
            OpenSuppliedDatabase();
            CEngine& engine = CEngine::Get();
            const auto saved = fs::last_write_time(DataFile());
            BlockProgramFolder();
            engine.Execute(L"INSERT INTO category(name) VALUES('Только в журнале');");
            const fs::path working = engine.m_tempFile.utf8_string();
            if (!engine.UsesWriteAheadLog() || !fs::exists(working.string() + "-wal"))
                std::_Exit(7);
            fs::last_write_time(working, saved - std::chrono::hours(1));
            std::_Exit(0);  // as killed: nothing closed, nothing saved
        },
        ::testing::ExitedWithCode(0), "");
    UnblockProgramFolder();

    CEngine::SetMessageHandlerForTests([](const wxString&, const wxString&, long) { return wxID_YES; });
    CEngine& engine = CEngine::Get();
    engine.LoadDataFile();
    EXPECT_TRUE(engine.RecoverDeadRuns());
    EXPECT_EQ(TempFilesWithPrefix(),
              std::vector<std::string>{fs::path(engine.m_tempFile.utf8_string()).filename().string()});
    engine.OpenDatabase();
    Rows rows;
    engine.Query(L"SELECT count(*) AS n FROM category WHERE name = 'Только в журнале';", rows);
    EXPECT_EQ(rows.at(0)["n"], "1");
}

// Two copies on one folder would each write the data file at exit; the second is refused.
TEST_F(DataSafetyTest, OneProgramPerFolder) {
    const fs::path otherFolder = ProcessRoot() / "another-installation";
    if (!InDeathTestChild())
        ASSERT_TRUE(platform::ClaimProgramFolder(wxString(ProgramFolder().string())));
    EXPECT_EXIT(
        {
            const bool same = platform::ClaimProgramFolder(wxString(ProgramFolder().string()));
            const bool other = platform::ClaimProgramFolder(wxString(otherFolder.string()));
            std::_Exit(!same && other ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

class EnterName : public wxExpectModalBase<DialogEnterPersonal, EnterName> {
protected:
    int OnInvoked(DialogEnterPersonal* dialog) const override {
        dialog->m_nameCtrl->SetValue(L"Сидоров С.С.");
        EXPECT_TRUE(dialog->AcceptInput());
        return wxID_OK;
    }
};

// SIGTERM (a shutdown, a logout) during an examination runs the steps of "Выход": the
// answers so far are in the data file, the session stays not finished, and nothing is
// left in the temporary folder.
TEST_F(DataSafetyTest, SigtermDuringAnExaminationExitsInOrder) {
    const auto before = TempFilesWithPrefix();  // this process's own, if any
    EXPECT_EXIT(
        {
            platform::WatchStopRequests();
            rovaxFrame* frame = trainee::StartProgram();
            trainee::ClickLink(frame, "exam");
            wxTEST_DIALOG(trainee::ClickLink(frame, "start_exam:1"), EnterName());
            trainee::AnswerCurrent(frame, true);
            std::raise(SIGTERM);
            PumpEvents(1500);
            std::exit(wxTopLevelWindows.IsEmpty() ? 0 : 9);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(DataFileValues("SELECT user_name || ' ' || num_q_all || ' ' || num_q_ok || ' ' || "
                             "date_end FROM session"),
              std::vector<std::string>{"Сидоров С.С. 1 1 0.0"});
    const auto after = TempFilesWithPrefix();
    EXPECT_TRUE(std::includes(before.begin(), before.end(), after.begin(), after.end()))
        << "the exit must leave nothing of its own in the temporary folder";
}

// The end of the user's session (the toolkit's event to the application) runs the steps
// of "Выход" too: the data file saved, the working file and every other file of the run
// removed from the temporary folder.
TEST_F(DataSafetyTest, EndOfSessionExitsInOrder) {
    const auto before = TempFilesWithPrefix();
    EXPECT_EXIT(
        {
            rovaxFrame* frame = trainee::StartProgram();
            CEngine::Get().Checkpoint().Stop();  // only the exit's own save may write it
            trainee::ClickLink(frame, "exam");
            wxTEST_DIALOG(trainee::ClickLink(frame, "start_exam:1"), EnterName());
            trainee::AnswerCurrent(frame, false);
            wxCloseEvent endOfSession(wxEVT_END_SESSION);
            wxTheApp->ProcessEvent(endOfSession);
            PumpEvents(500);
            std::exit(wxTopLevelWindows.IsEmpty() ? 0 : 9);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(DataFileValues("SELECT user_name || ' ' || num_q_all || ' ' || num_q_ok || ' ' || "
                             "date_end FROM session"),
              std::vector<std::string>{"Сидоров С.С. 1 0 0.0"});
    const auto after = TempFilesWithPrefix();
    EXPECT_TRUE(std::includes(before.begin(), before.end(), after.begin(), after.end()))
        << "the exit must leave nothing of its own in the temporary folder";
}

// A stop signal that comes while a dialog or a message box waits for an answer: the
// dialog's own loop cannot be left in order, yet the data file is saved and the run's
// files removed, and the program ends with status 0 without waiting for the answer.
TEST_F(DataSafetyTest, SigtermWhileAModalDialogIsOpenExitsInOrder) {
    struct Case {
        const char* what;
        std::function<void(rovaxFrame*)> open;  // opens the dialog and runs its loop
    };
    const Case cases[] = {
        {"personal data dialog", [](rovaxFrame* frame) { trainee::ClickLink(frame, "start_exam:1"); }},
        {"message box",
         [](rovaxFrame* frame) {
             wxCommandEvent about(wxEVT_MENU, wxID_ABOUT);
             frame->GetEventHandler()->ProcessEvent(about);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = TempFilesWithPrefix();
        fs::copy_file(SuppliedDataFile(), DataFile(), fs::copy_options::overwrite_existing);
        EXPECT_EXIT(
            {
                platform::WatchStopRequests();
                rovaxFrame* frame = trainee::StartProgram();
                CEngine::Get().Checkpoint().Stop();  // only the exit's own save may write it
                CEngine::Get().Execute(std::string("INSERT INTO category(name) VALUES('") + c.what + "');");
                trainee::ClickLink(frame, "exam");
                std::raise(SIGTERM);
                c.open(frame);  // returns only if the dialog is answered
                std::_Exit(9);
            },
            ::testing::ExitedWithCode(0), "");
        EXPECT_EQ(DataFileValues(std::string("SELECT count(*) FROM category WHERE name = '") + c.what + "'"),
                  std::vector<std::string>{"1"});
        const auto after = TempFilesWithPrefix();
        EXPECT_TRUE(std::includes(before.begin(), before.end(), after.begin(), after.end()))
            << "the exit must leave nothing of its own in the temporary folder";
    }
}

// A few rows of the kill table (scripts/kill-table.sh runs hundreds): the real program
// with a scripted trainee is killed with SIGKILL at a random moment; the data file must
// then be a sound database holding every examination that ended 2 seconds before.
TEST_F(DataSafetyTest, KillTable) {
    std::mt19937 random(std::random_device{}());
    int checkedSessions = 0;
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        const fs::path folder = ProgramFolder() / ("run" + std::to_string(run));
        fs::create_directories(folder / "tmp");
        fs::copy(ProgramFolder() / "files", folder / "files", fs::copy_options::recursive);
        fs::create_directories(folder / "db_files");
        fs::copy_file(SuppliedDataFile(), folder / "datax.dat");
        const std::string log = (folder / "trainee.log").string();

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e)
            if (std::strncmp(*e, "TMPDIR=", 7) != 0)
                env.push_back(*e);
        env.push_back("TMPDIR=" + (folder / "tmp").string());
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string program = TARVIL_KILL_TRAINEE, programFolder = folder.string();
        char* argv[] = {program.data(), programFolder.data(), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);

        std::this_thread::sleep_for(std::chrono::milliseconds(3000 + random() % 2500));
        ::kill(pid, SIGKILL);
        const double killedAt =
            std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the trainee ended before the kill";

        const auto image = DecipherDataFile(folder / "datax.dat");
        ASSERT_FALSE(image.empty());
        EXPECT_EQ(QueryImage(image, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
        std::istringstream lines(ReadAll(log));
        std::string word, key;
        double at = 0;
        while (lines >> word >> key >> at) {
            if (word != "ended" || at > killedAt - 2.0)
                continue;
            ++checkedSessions;
            EXPECT_EQ(QueryImage(image, "SELECT count(*) FROM session WHERE key = '" + key +
                                            "' AND date_end > 2400000"),
                      std::vector<std::string>{"1"})
                << "session " << key << " ended " << killedAt - at << " s before the kill";
        }
    }
    EXPECT_GT(checkedSessions, 0) << "the trainee never finished an examination in time";
}

}  // namespace
