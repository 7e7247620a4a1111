#include "SyncFuzzHarness.h"

#include "BuildKeys.h"
#include "DataBuilder.h"
#include "engine/CEngine.h"
#include "engine/DataFileCheckpoint.h"
#include "engine/Platform.h"
#include "engine/MessageCodec.h"
#include "network/SyncHandlers.h"

#include <sqlite3.h>
#include <wx/app.h>
#include <wx/defs.h>
#include <wx/init.h>
#include <wx/log.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <stdlib.h>

namespace fs = std::filesystem;

namespace syncfuzz {

namespace {

struct State {
    fs::path root;
    fs::path program;
    fs::path dbFiles;
    sqlite3* pristine = nullptr;                   // the database every input starts from
    std::map<std::string, std::string> documents;  // db_files as every input starts with it
    std::set<std::string> rootEntries;
    std::string settings;
    std::string schema;
};

State& Scratch() {
    static State state;
    return state;
}

int g_boxes = 0;
// Set while received bytes are being handled: the program must not end then.
bool g_handling = false;

[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "sync fuzz harness: %s\n", why.c_str());
    __builtin_trap();
}

void OnExit() {
    if (g_handling) {
        std::fprintf(stderr, "sync fuzz harness: the program ended while handling received bytes\n");
        __builtin_trap();
    }
    std::error_code ec;
    if (!Scratch().root.empty())
        fs::remove_all(Scratch().root, ec);
}

int CollectText(void* target, int columns, char** values, char**) {
    std::string& out = *static_cast<std::string*>(target);
    for (int i = 0; i < columns; ++i) {
        out += values[i] ? values[i] : "<NULL>";
        out += '|';
    }
    out += '\n';
    return 0;
}

// All rows of a query as text; a failure is part of the text.
std::string Dump(sqlite3* db, const char* sql) {
    std::string out;
    char* error = nullptr;
    if (sqlite3_exec(db, sql, CollectText, &out, &error) != SQLITE_OK)
        out += std::string("error: ") + (error ? error : "?");
    sqlite3_free(error);
    return out;
}

const char kSettingsQuery[] = "SELECT param, value FROM sett ORDER BY param;";
const char kSchemaQuery[] = "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name;";

bool CopyDatabase(sqlite3* from, sqlite3* to) {
    sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
    if (backup == nullptr)
        return false;
    const int rc = sqlite3_backup_step(backup, -1);
    sqlite3_backup_finish(backup);
    return rc == SQLITE_DONE;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

bool IsDocument(const fs::directory_entry& entry) {
    return entry.path().parent_path() == Scratch().dbFiles && entry.is_regular_file() &&
           !entry.is_symlink();
}

// Everything under the scratch root except the library documents directly in db_files.
std::set<std::string> RootEntries() {
    std::set<std::string> entries;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(Scratch().root, ec), end; !ec && it != end;
         it.increment(ec)) {
        if (IsDocument(*it))
            continue;
        std::string name = fs::relative(it->path(), Scratch().root).string();
        if (it->is_symlink())
            name += "@";
        else if (it->is_directory())
            name += "/";
        entries.insert(name);
    }
    return entries;
}

std::string DescribeChange(const std::set<std::string>& before, const std::set<std::string>& after) {
    std::string text;
    for (const std::string& name : after)
        if (!before.count(name))
            text += " +" + name;
    for (const std::string& name : before)
        if (!after.count(name))
            text += " -" + name;
    return text;
}

// Puts the database and the documents back as every input starts with them.
std::string RestoreState() {
    if (!CopyDatabase(Scratch().pristine, CEngine::Get().m_db))
        return "cannot restore the scratch database";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(Scratch().dbFiles, ec)) {
        if (IsDocument(entry) && !Scratch().documents.count(entry.path().filename().string()))
            fs::remove(entry.path(), ec);
    }
    for (const auto& [name, content] : Scratch().documents)
        WriteFile(Scratch().dbFiles / name, content);
    return {};
}

std::string CheckInvariants() {
    sqlite3* db = CEngine::Get().m_db;
    if (!sqlite3_get_autocommit(db))
        return "a transaction was left open";
    const std::string settings = Dump(db, kSettingsQuery);
    if (settings != Scratch().settings)
        return "the settings changed (\"trg\" must be 'on' again):\n" + settings;
    if (Dump(db, kSchemaQuery) != Scratch().schema)
        return "the database schema changed";
    const std::string integrity = Dump(db, "PRAGMA integrity_check;");
    if (integrity != "ok|\n")
        return "integrity check: " + integrity;
    const std::set<std::string> entries = RootEntries();
    if (entries != Scratch().rootEntries)
        return "files appeared or vanished outside db_files:" +
               DescribeChange(Scratch().rootEntries, entries);
    return {};
}

// What a peer receives: the table without empty values and without rows left empty.
Rows AsReceived(const Rows& rows) {
    Rows out;
    for (const Row& row : rows) {
        Row kept;
        for (const auto& [name, value] : row)
            if (!value.empty())
                kept[name] = value;
        if (!kept.empty())
            out.push_back(std::move(kept));
    }
    return out;
}

// Frames the answer as CEngine::Send does and decodes it as the server would.
void SendAnswer(const MessageCodec& codec, Row header, const Rows& rows, InputReport& report) {
    header["auth_password"] = CEngine::Get().m_serverPassword.utf8_string();
    header["auth_name"] = CEngine::Get().m_programName.utf8_string();
    const std::vector<unsigned char> frame = codec.Encode(header, rows);
    MessageCodec peer(buildkeys::kCodecKey);
    peer.Append(frame.data(), static_cast<long>(frame.size()));
    if (frame.empty() || peer.Decode() != 1) {
        report.broken = "the answer to \"get_entity\" cannot be framed";
        return;
    }
    if (peer.m_inHeader != header || peer.m_inRows != AsReceived(rows))
        report.broken = "the answer to \"get_entity\" does not arrive as it was sent";
    report.answers.emplace_back(std::move(peer.m_inHeader), std::move(peer.m_inRows));
}

// The dispatch of the main window's socket handler.
void HandleMessage(const MessageCodec& codec, const Row& header, const Rows& rows,
                   InputReport& report) {
    const auto target = header.find("target");
    if (target == header.end())
        return;
    if (target->second == "get_keys")
        ++report.keysRequests;
    if (target->second == "get_entity") {
        Row answerHeader;
        Rows answerRows;
        if (synchandlers::AnswerGetEntity(header, answerHeader, answerRows))
            SendAnswer(codec, answerHeader, answerRows, report);
    }
    if (target->second == "set_entity") {
        // In the smallest slices, as on a busy program: every row its own transaction.
        synchandlers::SetEntityStore store(header, rows);
        if (store.Accepted()) {
            while (!store.StoreSlice(std::chrono::steady_clock::duration::zero())) {
            }
            ++report.storedBatches;
        }
    }
}

// Takes the toolkit's log messages while an input is handled.
class CapturedLog : public wxLog {
public:
    explicit CapturedLog(std::vector<std::string>& messages) : m_messages(messages) {}

protected:
    void DoLogTextAtLevel(wxLogLevel level, const wxString& message) override {
        if (level <= wxLOG_Warning)
            m_messages.push_back(message.utf8_string());
    }

private:
    std::vector<std::string>& m_messages;
};

void Receive(MessageCodec& codec, const std::uint8_t* bytes, std::size_t count,
             InputReport& report) {
    codec.Append(bytes, static_cast<long>(count));
    for (int format; (format = codec.Decode()) > 0;) {
        if (format != 1)
            continue;
        ++report.messages;
        const Row header = std::move(codec.m_inHeader);
        const Rows rows = std::move(codec.m_inRows);
        HandleMessage(codec, header, rows, report);
    }
}

}  // namespace

fs::path ScratchRoot() { return Scratch().root; }
fs::path ProgramFolder() { return Scratch().program; }

void SetUp() {
    static bool done = false;
    if (done)
        return;
    done = true;

    // The toolkit's base, kept for the whole process; a toolkit already running (the
    // test program's) is used as it is.
    if (wxTheApp == nullptr) {
        static wxInitializer* toolkit = new wxInitializer;
        if (!toolkit->IsOk())
            Fail("cannot initialise the toolkit");
    }
    CEngine::SetMessageHandlerForTests([](const wxString&, const wxString&, long) {
        ++g_boxes;
        return static_cast<int>(wxID_OK);
    });

    State& state = Scratch();
    std::string root = (fs::temp_directory_path() / "tarvil-sync-fuzz-XXXXXX").string();
    if (::mkdtemp(root.data()) == nullptr)
        Fail("cannot create the scratch folder");
    state.root = root;
    state.program = state.root / "program";
    state.dbFiles = state.program / "db_files";
    // A folder that a received file name "a/b" would reach if it were ever used.
    fs::create_directories(state.dbFiles / "a");
    platform::SetExecutableFolderForTests(wxString::FromUTF8(state.program.string()));

    const fs::path built = state.root / "supplied.sqlite";
    DataBuildOptions options;
    options.dataDir = TARVIL_TEST_DATA_DIR "/program-data";
    options.schemaPath = TARVIL_SOURCE_DATA_DIR "/schema.sql";
    options.adminPassword = "fuzz-admin";
    options.documentsDir = state.dbFiles.string();
    std::string error;
    if (!BuildDatabase(built.string(), options, error))
        Fail("cannot build the scratch database: " + error);
    sqlite3* file = nullptr;
    if (sqlite3_open(built.c_str(), &file) != SQLITE_OK || sqlite3_open(":memory:", &state.pristine) != SQLITE_OK ||
        !CopyDatabase(file, state.pristine))
        Fail("cannot load the scratch database");
    sqlite3_close(file);
    fs::remove(built);
    // As the main window does at every start.
    sqlite3_exec(state.pristine, "REPLACE INTO sett(param, value) VALUES('trg', 'on');", nullptr,
                 nullptr, nullptr);

    for (const auto& entry : fs::directory_iterator(state.dbFiles))
        if (IsDocument(entry))
            state.documents[entry.path().filename().string()] = ReadFile(entry.path());

    CEngine& engine = CEngine::Get();
    if (engine.m_db == nullptr)
        engine.OpenDatabase();
    // The scratch database need not survive a power cut: not waiting for the disk at
    // every commit makes the runs many times faster.
    sqlite3_exec(engine.m_db, "PRAGMA synchronous = OFF;", nullptr, nullptr, nullptr);
    // Nor need it reach a data file: the checkpoints that keep one current stay off.
    engine.Checkpoint().Stop();
    const std::string restored = RestoreState();
    if (!restored.empty())
        Fail(restored);
    state.rootEntries = RootEntries();
    state.settings = Dump(engine.m_db, kSettingsQuery);
    state.schema = Dump(engine.m_db, kSchemaQuery);
    std::atexit(OnExit);
}

InputReport RunInput(const std::uint8_t* data, std::size_t size) {
    SetUp();
    InputReport report;
    report.broken = RestoreState();
    if (!report.broken.empty())
        return report;
    g_boxes = 0;

    if (size > 0) {
        // The first byte cuts the stream into up to three received pieces.
        const std::uint8_t choice = data[0];
        const std::uint8_t* stream = data + 1;
        const std::size_t length = size - 1;
        const std::size_t firstEnd = length * (choice & 0x0F) / 16;
        const std::size_t secondEnd = firstEnd + (length - firstEnd) * (choice >> 4) / 16;

        MessageCodec codec(buildkeys::kCodecKey);
        CapturedLog log(report.logged);
        wxLog* const previousLog = wxLog::SetActiveTarget(&log);
        g_handling = true;
        Receive(codec, stream, firstEnd, report);
        Receive(codec, stream + firstEnd, secondEnd - firstEnd, report);
        Receive(codec, stream + secondEnd, length - secondEnd, report);
        g_handling = false;
        wxLog::SetActiveTarget(previousLog);
    }
    report.boxes = g_boxes;
    if (report.broken.empty() && !report.logged.empty())
        report.broken = "the toolkit would show an error box: " + report.logged.front();
    if (report.broken.empty())
        report.broken = CheckInvariants();
    return report;
}

}  // namespace syncfuzz

void FuzzSyncInput(const std::uint8_t* data, std::size_t size) {
    const syncfuzz::InputReport report = syncfuzz::RunInput(data, size);
    if (!report.broken.empty())
        syncfuzz::Fail("invariant broken: " + report.broken);
}
