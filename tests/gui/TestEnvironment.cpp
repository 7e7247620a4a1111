#include "TestEnvironment.h"

#include "BuildKeys.h"
#include "DataBuilder.h"
#include "engine/BlowfishCipher.h"
#include "engine/CEngine.h"
#include "engine/FileIo.h"
#include "engine/Platform.h"

#include <sqlite3.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace testenv {

namespace {
const char kRootVariable[] = "TARVIL_TEST_ROOT";
bool g_ownsRoot = false;

BlowfishCipher DataCipher() {
    BlowfishCipher cipher;
    cipher.SetKey(reinterpret_cast<const unsigned char*>(buildkeys::kDataFileKey),
                  sizeof(buildkeys::kDataFileKey) - 1);
    return cipher;
}
}  // namespace

bool InDeathTestChild() {
    return !GTEST_FLAG_GET(internal_run_death_test).empty();
}

void PrepareProcessFolders() {
    if (const char* existing = std::getenv(kRootVariable); existing && InDeathTestChild())
        return;  // a death test's child works in its parent's folders
    std::string root = (fs::temp_directory_path() / "tarvil-test-XXXXXX").string();
    if (::mkdtemp(root.data()) == nullptr) {
        std::perror("mkdtemp");
        std::exit(2);
    }
    g_ownsRoot = true;
    fs::create_directories(fs::path(root) / "tmp");
    fs::create_directories(fs::path(root) / "home");
    ::setenv(kRootVariable, root.c_str(), 1);
    ::setenv("TMPDIR", (fs::path(root) / "tmp").c_str(), 1);
    ::setenv("HOME", (fs::path(root) / "home").c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
}

void RemoveProcessFolders() {
    if (g_ownsRoot && !InDeathTestChild()) {
        std::error_code ec;
        fs::remove_all(ProcessRoot(), ec);
    }
}

fs::path ProcessRoot() {
    return std::getenv(kRootVariable);
}

fs::path TempFolder() {
    return ProcessRoot() / "tmp";
}

std::vector<std::string> TempFilesWithPrefix(const std::string& prefix) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(TempFolder())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

const fs::path& SuppliedDataFile() {
    static const fs::path path = [] {
        const fs::path out = ProcessRoot() / "supplied.dat";
        if (!fs::exists(out)) {
            DataBuildOptions options;
            options.dataDir = TARVIL_TEST_DATA_DIR "/program-data";
            options.schemaPath = TARVIL_SOURCE_DATA_DIR "/schema.sql";
            options.adminPassword = "admin";
            options.documentsDir = (ProcessRoot() / "supplied-documents").string();
            std::string error;
            if (!BuildDataFile(out.string(), options, error)) {
                std::cerr << "cannot build the test data file: " << error << "\n";
                std::exit(2);
            }
        }
        return out;
    }();
    return path;
}

datafile::Bytes DecipherDataFile(const fs::path& path) {
    datafile::Bytes file, database;
    if (!fileio::ReadWholeFile(path.string(), file) ||
        datafile::Decode(DataCipher(), file, database) != datafile::DecodeResult::Ok)
        return {};
    return database;
}

std::vector<std::string> QueryImage(const datafile::Bytes& image, const std::string& sql) {
    std::vector<std::string> values;
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    auto* copy = static_cast<unsigned char*>(sqlite3_malloc64(image.size()));
    std::memcpy(copy, image.data(), image.size());
    if (sqlite3_deserialize(db, "main", copy, image.size(), image.size(),
                            SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE) ==
        SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW) {
                const auto* text = sqlite3_column_text(st, 0);
                values.push_back(text ? reinterpret_cast<const char*>(text) : "");
            }
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return values;
}

void ProgramFolderTest::SetUp() {
    m_program = ProcessRoot() / ("program-" + std::string(::testing::UnitTest::GetInstance()
                                                              ->current_test_info()
                                                              ->name()));
    if (!InDeathTestChild()) {
        fs::remove_all(m_program);
        fs::create_directories(m_program / "db_files");
        fs::copy(TARVIL_SOURCE_DATA_DIR "/files", m_program / "files",
                 fs::copy_options::recursive | fs::copy_options::skip_existing);
        fs::copy_file(SuppliedDataFile(), DataFile());
        for (const auto& doc : fs::directory_iterator(ProcessRoot() / "supplied-documents"))
            fs::copy_file(doc.path(), DbFiles() / doc.path().filename());
    }
    platform::SetExecutableFolderForTests(wxString(m_program.string()));
    platform::SetDocumentOpenerForTests(nullptr);
}

void ProgramFolderTest::TearDown() {
    CEngine::Get().CloseDatabase();
    CEngine::Get().m_parent = nullptr;
}

void ProgramFolderTest::OpenSuppliedDatabase() {
    CEngine& engine = CEngine::Get();
    engine.LoadDataFile();
    engine.OpenDatabase();
}

ExpectMessage::ExpectMessage(const wxString& message, int answer, const wxString& caption)
    : m_message(message), m_caption(caption), m_answer(answer) {}

int ExpectMessage::OnInvoked(wxMessageDialog* dialog) const {
    std::cerr << "[message box] " << dialog->GetMessage().utf8_string() << "\n";
    EXPECT_EQ(dialog->GetMessage(), m_message);
    EXPECT_EQ(dialog->GetCaption(), m_caption);
    if (InDeathTestChild() &&
        (dialog->GetMessage() != m_message || dialog->GetCaption() != m_caption)) {
        std::cerr << "unexpected message box in a death test\n";
        std::_Exit(3);
    }
    return m_answer;
}

namespace {
int g_endModalAllowed = 0;
}

AllowEndModalWithoutShowModal::AllowEndModalWithoutShowModal() {
    ++g_endModalAllowed;
}

AllowEndModalWithoutShowModal::~AllowEndModalWithoutShowModal() {
    --g_endModalAllowed;
}

bool IsEndModalWithoutShowModalAllowed(const wxString& message) {
    return g_endModalAllowed > 0 && message.Contains("ShowModal wasn't called");
}

int ClickButton(wxDialog* dialog, int buttonId) {
    wxWindow* button = dialog->FindWindow(buttonId);
    if (button == nullptr) {
        ADD_FAILURE() << "no button " << buttonId << " in the dialog";
        return 0;
    }
    wxCommandEvent click(wxEVT_BUTTON, buttonId);
    click.SetEventObject(button);
    button->ProcessWindowEvent(click);
    return dialog->GetReturnCode();
}

void PumpEvents(int milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    while (std::chrono::steady_clock::now() < end) {
        if (loop) {
            while (loop->Pending())
                loop->Dispatch();
            wxTheApp->ProcessPendingEvents();
            loop->ProcessIdle();
        } else {
            wxTheApp->Yield(true);
        }
        wxMilliSleep(5);
    }
}

}  // namespace testenv
