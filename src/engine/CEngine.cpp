#include "engine/CEngine.h"

#include "engine/SchemaUpgrade.h"

#include "BuildKeys.h"
#include "engine/DataFileCheckpoint.h"
#include "engine/DataFileFormat.h"
#include "engine/FileIo.h"
#include "engine/TextUtil.h"
#include "engine/WalCheckpointer.h"
#include "engine/MessageCodec.h"
#include "engine/OutgoingFrames.h"

#include <sqlite3.h>
#include <wx/config.h>
#include <wx/datetime.h>
#include <wx/ffile.h>
#include <wx/file.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/app.h>
#include <wx/msgdlg.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
const wchar_t kIntegrityMessage[] =
    L"Нарушена целостность данных! Необходима повторная установка приложения.";

int CollectRow(void* target, int columns, char** values, char** names) {
    Rows& rows = *static_cast<Rows*>(target);
    rows.emplace_back();
    Row& row = rows.back();
    for (int i = 0; i < columns; ++i) {
        if (values[i] != nullptr)
            row[names[i]] = values[i];
    }
    return 0;
}

// Each row is made afresh, but its texts take over the storage of the last row's texts
// of the same columns: a result of large texts (pictures) is then not allocated and
// faulted in afresh for each row.
struct RowTarget {
    const std::function<void(Row&)>& onRow;
    std::vector<std::string> storage;  // by column
};

int PassRow(void* target, int columns, char** values, char** names) {
    auto& pass = *static_cast<RowTarget*>(target);
    pass.storage.resize(static_cast<std::size_t>(columns));
    Row row;
    for (int i = 0; i < columns; ++i) {
        if (values[i] == nullptr)
            continue;
        const auto [entry, added] = row.try_emplace(names[i]);
        if (added)
            entry->second = std::move(pass.storage[i]);
        entry->second.assign(values[i]);
    }
    pass.onRow(row);
    for (int i = 0; i < columns; ++i) {
        const auto entry = row.find(names[i]);
        if (entry != row.end())
            pass.storage[i] = std::move(entry->second);
    }
    return 0;
}

int PassColumns(void* target, int, char** values, char**) {
    (*static_cast<const std::function<void(CEngine::ColumnValues)>*>(target))(values);
    return 0;
}

// Every committed change of the working database is a change the data file lacks.
int OnCommit(void* checkpoint) {
    static_cast<DataFileCheckpoint*>(checkpoint)->ChangeMade();
    return 0;  // let the commit go on
}

// Why a file could not be written, in the user's words.
wxString WriteFailureReason(int code) {
    switch (code) {
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
    case EFBIG:
        return _(L"на диске недостаточно места");
    case EACCES:
    case EPERM:
        return _(L"нет прав на запись в папку программы");
    case EROFS:
        return _(L"папка программы доступна только для чтения");
    case EIO:
        return _(L"ошибка ввода-вывода");
    default:
        return wxString::Format(_(L"ошибка записи (код %d)"), code);
    }
}

datafile::Reader ReaderOf(fileio::InputFile& file) {
    return [&file](unsigned char* out, std::size_t max) { return file.Read(out, max); };
}

// A file that begins as SQLite databases do.
bool LooksLikeDatabase(const wxString& path) {
    fileio::InputFile file;
    unsigned char header[16] = {};
    return file.Open(platform::FileSystemPath(path)) && file.Read(header, 16) == 16 &&
           std::memcmp(header, "SQLite format 3", 16) == 0;
}

// Opens a dead run's working file (rolling back a transaction it was in) and checks it.
bool PassesIntegrityCheck(const wxString& path) {
    sqlite3* db = nullptr;
    bool sound = false;
    if (sqlite3_open_v2(path.utf8_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* check = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check;", -1, &check, nullptr) == SQLITE_OK &&
            sqlite3_step(check) == SQLITE_ROW) {
            const unsigned char* verdict = sqlite3_column_text(check, 0);
            sound = verdict != nullptr && std::strcmp(reinterpret_cast<const char*>(verdict), "ok") == 0;
        }
        sqlite3_finalize(check);
    }
    sqlite3_close(db);
    return sound;
}

// Files SQLite keeps beside a database: the rollback journal, the write-ahead log and
// its index.
const char* const kCompanionSuffixes[] = {"-journal", "-wal", "-shm"};

bool IsCompanionFile(const wxString& path) {
    for (const char* suffix : kCompanionSuffixes)
        if (path.EndsWith(suffix))
            return true;
    return false;
}

void RemoveWorkingFile(const wxString& path) {
    wxRemoveFile(path);
    for (const char* suffix : kCompanionSuffixes)
        if (wxFileName::FileExists(path + suffix))
            wxRemoveFile(path + suffix);
}

// When a working file was last changed: committed changes may still be in its log.
double WorkingFileChanged(const wxString& path) {
    double changed = platform::ModificationTime(path);
    if (wxFileName::FileExists(path + "-wal"))
        changed = std::max(changed, platform::ModificationTime(path + "-wal"));
    return changed;
}
}  // namespace

CEngine& CEngine::Get() {
    static CEngine engine;
    return engine;
}

CEngine::CEngine() {
    m_cipher.SetKey(reinterpret_cast<const unsigned char*>(buildkeys::kDataFileKey),
                    sizeof(buildkeys::kDataFileKey) - 1);
    m_config = platform::CreateConfigStore("zq_rovax_education");
    m_socket = nullptr;
    m_codec = new MessageCodec(buildkeys::kCodecKey);
    m_outgoing = std::make_unique<OutgoingFrames>(buildkeys::kCodecKey);
    m_tempFile = platform::CreateLockedTempFile("zq_", m_tempFileLock);
    m_checkpoint = std::make_unique<DataFileCheckpoint>(m_cipher);

    permits["edit_question"] = _(L"Редактирование вопоросов");
    permits["edit_subject"] = _(L"Редактирование предметов подготовки");
    permits["edit_category"] = _(L"Редактирование категорий тестов");
    permits["edit_exam"] = _(L"Редактирование экзаменов");
    permits["edit_books"] = _(L"Редактирование литературы");
    permits["export_question"] = _(L"Разрешен экспорт вопросов");
    permits["view_exams"] = _(L"Разрешен порсмотр экзаменов");
    permits["sett_network"] = _(L"Изменение сетевых настроек");
}

CEngine::~CEngine() {
    m_checkpoint->Stop();
    delete m_config;
    m_config = nullptr;
    delete m_codec;
    m_codec = nullptr;
    // A working file holding changes that never reached the data file is the only copy
    // of them: it stays, for the next start to offer it for recovery.
    wxArrayString keep;
    if (!m_tempFile.empty() && !WorkingFileIsSaved()) {
        keep.Add(m_tempFile);
        for (const char* suffix : kCompanionSuffixes)
            keep.Add(m_tempFile + suffix);
    } else if (!m_tempFile.empty()) {
        wxFile wipe;
        if (wipe.Create(m_tempFile, true, wxS_IRUSR | wxS_IWUSR))
            wipe.Close();
    }
    m_tempFileLock.Release();
    platform::RemoveTempFiles("zq_", keep);
}

bool CEngine::WorkingFileIsSaved() const {
    return !m_finalSaveFailed && !m_recovered && m_checkpoint->IsCurrent();
}

void CEngine::FailWithMessage(const wxString& message, wxWindow* parent) {
    ShowMessage(parent, message, _(L"Внимание"), 0);
    std::exit(0);
}

void CEngine::FailIntegrity(const wxString& statement) {
    ShowMessage(m_parent, wxGetTranslation(kIntegrityMessage), _(L"Внимание"), 0);
    ShowMessage(m_parent, statement, _(L"Внимание"), 0);
    std::exit(0);
}

void CEngine::Query(const wxString& statement, Rows& rows) {
    rows.clear();
    if (m_db == nullptr)
        return;
    char* error = nullptr;
    const int rc = sqlite3_exec(m_db, statement.utf8_str(), CollectRow, &rows, &error);
    sqlite3_free(error);
    if (rc != SQLITE_OK)
        FailIntegrity(statement);
}

void CEngine::QueryEach(const wxString& statement, const std::function<void(Row& row)>& onRow) {
    if (m_db == nullptr)
        return;
    char* error = nullptr;
    RowTarget target{onRow, {}};
    const int rc = sqlite3_exec(m_db, statement.utf8_str(), PassRow, &target, &error);
    sqlite3_free(error);
    if (rc != SQLITE_OK)
        FailIntegrity(statement);
}

void CEngine::QueryColumns(const wxString& statement,
                           const std::function<void(ColumnValues values)>& onRow) {
    if (m_db == nullptr)
        return;
    char* error = nullptr;
    const int rc = sqlite3_exec(m_db, statement.utf8_str(), PassColumns,
                                const_cast<std::function<void(ColumnValues)>*>(&onRow), &error);
    sqlite3_free(error);
    if (rc != SQLITE_OK)
        FailIntegrity(statement);
}

int CEngine::Execute(const wxString& statement) {
    return ExecuteUtf8(statement.utf8_string());
}

int CEngine::ExecuteUtf8(const std::string& statement) {
    char* error = nullptr;
    const int rc = sqlite3_exec(m_db, statement.c_str(), nullptr, nullptr, &error);
    sqlite3_free(error);
    if (rc == SQLITE_OK)
        return 0;
    return ReportFailedStatement(FromUtf8(statement), rc);
}

int CEngine::ReportFailedStatement(const wxString& statement, int code) {
    if ((code & 0xFF) == SQLITE_FULL)
        ShowMessage(m_parent, FullDatabaseMessage(), _(L"Внимание"), 0);
    else
        ShowMessage(m_parent, "Error sqlite3_exec", _(L"Внимание"), 0);
    ShowMessage(m_parent, statement, _(L"Внимание"), 0);
    return code;
}

void CEngine::ReportFailedRows(const wxString& firstStatement, int firstCode, std::size_t failed,
                               std::size_t total) {
    // A received value can be megabytes long; a box that shows it all is of no use and
    // slow to lay out.
    constexpr std::size_t kShownStatement = 2000;
    wxString statement = firstStatement;
    if (statement.length() > kShownStatement)
        statement = statement.Left(kShownStatement) + L"…";
    const wxString cause =
        (firstCode & 0xFF) == SQLITE_FULL ? FullDatabaseMessage() : wxString("Error sqlite3_exec");
    ShowMessage(m_parent,
                cause + "\n\n" +
                    wxString::Format(_(L"Не сохранено строк, полученных с сервера: %zu из %zu."),
                                     failed, total) +
                    "\n" + _(L"Первая ошибка:") + "\n" + statement,
                _(L"Внимание"), 0);
}

int CEngine::ExecuteFormatted(std::size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string statement;
    const bool fits = text::FormatFittingV(statement, size, format, args);
    va_end(args);
    if (!fits) {
        // The cut can fall inside a letter: show the statement up to its last whole one.
        statement.resize(text::WholeCharactersLength(statement));
        return ReportFailedStatement(FromUtf8(statement), SQLITE_TOOBIG);
    }
    // Run as formatted: a round trip through display text would change bytes that are
    // not UTF-8 (such as a stored value received from a server) and miss its row.
    return ExecuteUtf8(statement);
}

void CEngine::OpenDatabase() {
    // Serialized: the checkpoint's worker copies the database through this connection.
    if (sqlite3_open_v2(m_tempFile.utf8_str(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        sqlite3_close(m_db);
        m_db = nullptr;
        FailWithMessage(_(L"Невозможно подключиться к базе"), m_parent);
    }
    sqlite3_busy_timeout(m_db, 500);
    UseWriteAheadLog();
    ApplyDatabaseLimit();
    sqlite3_commit_hook(m_db, OnCommit, m_checkpoint.get());
    m_checkpoint->Start(m_db, platform::FileSystemPath(DataFilePath()), [](int code) {
        // On the worker thread: the message is shown by the GUI thread.
        if (wxTheApp == nullptr)
            return;
        wxTheApp->CallAfter([code] {
            CEngine& engine = CEngine::Get();
            engine.ShowMessage(
                engine.m_parent,
                wxString::Format(
                    _(L"Не удалось сохранить изменения в файл с данными: %s.\n\n"
                      L"Данные не потеряны: они хранятся в рабочем файле во временной папке. "
                      L"Программа будет повторять попытки и сохранит данные при выходе."),
                    WriteFailureReason(code)),
                _(L"Внимание"), 0);
        });
    });
    if (m_recovered) {
        m_recovered = false;
        m_checkpoint->ChangeMade();  // the recovered data goes into the data file at once
    }
    // A data file of an earlier build gains what this build relies on (deletions kept as
    // stamped changes). Should that fail, the data stays as it was and usable.
    std::string error;
    schemaupgrade::Upgrade(m_db, error);
}

void CEngine::UseWriteAheadLog() {
    // A commit then waits for the disk once (the log is written in one piece and
    // synced) instead of three times (journal, database, journal removed); committed
    // changes are as safe as before. The log goes into the database file on a worker.
    Rows rows;
    Query("PRAGMA journal_mode = WAL;", rows);
    if (rows.empty() || rows[0]["journal_mode"] != "wal")
        return;
    sqlite3_exec(m_db, "PRAGMA synchronous = FULL;", nullptr, nullptr, nullptr);
    m_writeAheadLog = true;
    if (!m_walCheckpointer)
        m_walCheckpointer = std::make_unique<WalCheckpointer>();
    m_walCheckpointer->Start(m_db, std::string(m_tempFile.utf8_str()));
}

void CEngine::CloseDatabase() {
    m_checkpoint->Stop();
    if (m_walCheckpointer)
        m_walCheckpointer->Stop();
    if (m_db != nullptr) {
        // The file written into the data file is then an ordinary database again, whole
        // in itself, as every build and tool expects it. That rewrites its header, which
        // is no change of the data.
        sqlite3_commit_hook(m_db, nullptr, nullptr);
        sqlite3_exec(m_db, "PRAGMA journal_mode = DELETE;", nullptr, nullptr, nullptr);
        m_writeAheadLog = false;
        sqlite3_close(m_db);
        m_db = nullptr;
    }
}

void CEngine::SetDatabaseLimitForTests(std::uint64_t bytes) {
    m_databaseLimit = bytes;
    ApplyDatabaseLimit();
}

void CEngine::ApplyDatabaseLimit() {
    if (m_db == nullptr)
        return;
    const std::uint64_t limit = m_databaseLimit != 0 ? m_databaseLimit : datafile::kMaxDatabaseBytes;
    Rows rows;
    Query("PRAGMA page_size;", rows);
    const std::uint64_t pageSize = rows.empty() ? 4096 : std::stoull("0" + rows[0]["page_size"]);
    const std::uint64_t pages = limit / (pageSize == 0 ? 4096 : pageSize);
    // Refused statements fail with SQLITE_FULL and change nothing.
    Query(wxString::Format("PRAGMA max_page_count = %llu;", (unsigned long long)pages), rows);
}

wxString CEngine::FullDatabaseMessage() {
    Rows used, limit;
    Query("PRAGMA page_count;", used);
    Query("PRAGMA max_page_count;", limit);
    const auto count = [](Rows& rows, const char* name) {
        return rows.empty() ? 0ull : std::stoull("0" + rows[0][name]);
    };
    // A statement that would pass the limit needs at least one page more than is left.
    if (count(used, "page_count") + 64 >= count(limit, "max_page_count"))
        return _(L"База данных достигла наибольшего размера, который может хранить файл с "
                 L"данными (4 ГБ). Изменение не внесено.");
    return _(L"Во временной папке закончилось место для базы данных. Изменение не внесено.");
}

wxString CEngine::DataFilePath() {
    return GetExeFolder() + wxFILE_SEP_PATH + "datax.dat";
}

void CEngine::FailWritingWorkingFile(int errorCode) {
    if (errorCode == ENOSPC || errorCode == EFBIG
#ifdef EDQUOT
        || errorCode == EDQUOT
#endif
    )
        FailWithMessage(_(L"Во временной папке недостаточно места, чтобы развернуть базу данных. "
                          L"Освободите место на диске и запустите программу снова."),
                        nullptr);
    FailWithMessage(wxString::Format(_(L"Невозможно записать рабочий файл базы данных во "
                                       L"временную папку (код ошибки %d)."),
                                     errorCode),
                    nullptr);
}

void CEngine::LoadDataFile() {
    // A folder, a pipe or an unreadable file in place of the data file: it cannot be opened.
    fileio::InputFile content;
    if (!content.Open(platform::FileSystemPath(DataFilePath())))
        FailWithMessage(_(L"Невозможно открыть файл с данными"), nullptr);

    fileio::OutputFile working;
    if (!working.Create(platform::FileSystemPath(m_tempFile)))
        FailWritingWorkingFile(working.ErrorCode());
    const datafile::StreamResult result = datafile::DecodeStream(
        m_cipher, content.Size(), ReaderOf(content),
        [&working](const unsigned char* data, std::size_t size) { return working.Write(data, size); });
    switch (result) {
    case datafile::StreamResult::BadFileLength:
        FailWithMessage(
            _(L"Нарушена целостность файла данных (1)! Необходима повторная установка приложения."),
            nullptr);
    case datafile::StreamResult::BadStoredLength:
        FailWithMessage(
            _(L"Нарушена целостность файла данных (2)! Необходима повторная установка приложения."),
            nullptr);
    case datafile::StreamResult::ReadFailed:
        FailWithMessage(_(L"Невозможно открыть файл с данными"), nullptr);
    case datafile::StreamResult::WriteFailed:
        FailWritingWorkingFile(working.ErrorCode());
    case datafile::StreamResult::Ok:
        break;
    }
    if (!working.Close())
        FailWritingWorkingFile(working.ErrorCode());
    // The working file now holds exactly what the data file holds.
    m_finalSaveFailed = false;
    m_checkpoint->MarkCurrent();
}

bool CEngine::SaveDataFile() {
    for (;;) {
        fileio::InputFile working;
        if (!working.Open(platform::FileSystemPath(m_tempFile)))
            FailWithMessage(_(L"Невозможно открыть файл с данными"), m_parent);
        if (working.Size() > datafile::kMaxDatabaseBytes) {
            m_finalSaveFailed = true;
            ShowMessage(m_parent,
                        _(L"База данных больше, чем может вместить файл с данными (4 ГБ), и не "
                          L"записана в него. Рабочий файл оставлен во временной папке."),
                        _(L"Внимание"), 0);
            return false;
        }
        int code = 0;
        std::string error;
        const bool saved = fileio::WriteFileAtomically(
            platform::FileSystemPath(DataFilePath()),
            [&](const fileio::ChunkWriter& write) {
                return datafile::EncodeStream(m_cipher, working.Size(), ReaderOf(working), write);
            },
            code, error);
        if (saved) {
            m_finalSaveFailed = false;
            m_checkpoint->MarkCurrent();
            return true;
        }
        const int answer = ShowMessage(
            m_parent,
            wxString::Format(
                _(L"Не удалось записать файл с данными: %s.\n\n"
                  L"Все данные пока хранятся в рабочем файле во временной папке. "
                  L"Повторить попытку?\n\n"
                  L"Если отказаться, рабочий файл не будет удалён, и при следующем запуске "
                  L"программа предложит восстановить из него данные."),
                WriteFailureReason(code)),
            _(L"Внимание"), wxYES_NO | wxICON_WARNING);
        if (answer != wxID_YES) {
            m_finalSaveFailed = true;
            return false;
        }
    }
}

bool CEngine::CopyIntoWorkingFile(const wxString& source, int& errorCode) {
    fileio::InputFile in;
    fileio::OutputFile out;
    if (!in.Open(platform::FileSystemPath(source))) {
        errorCode = errno;
        return false;
    }
    if (!out.Create(platform::FileSystemPath(m_tempFile))) {
        errorCode = out.ErrorCode();
        return false;
    }
    std::vector<unsigned char> piece(1u << 20);
    for (;;) {
        const long long n = in.Read(piece.data(), piece.size());
        if (n < 0) {
            errorCode = EIO;
            return false;
        }
        if (n == 0)
            break;
        if (!out.Write(piece.data(), std::size_t(n)))
            break;
    }
    const bool ok = out.Close();
    errorCode = out.ErrorCode();
    return ok;
}

bool CEngine::RecoverDeadRuns() {
    const wxString dataFile = DataFilePath();
    fileio::RemoveUnfinishedWrites(platform::FileSystemPath(dataFile));
    const double dataFileTime = platform::ModificationTime(dataFile);

    // Working files of dead runs: databases in the temporary folder that no running copy
    // holds. Those whose changes all reached the data file, and damaged ones, go at once.
    wxString newest;
    double newestTime = 0;
    platform::FileLock newestLock;
    for (const wxString& path : platform::TempFiles("zq_")) {
        if (path == m_tempFile || IsCompanionFile(path))
            continue;
        platform::FileLock lock;
        if (!lock.Acquire(path) || !LooksLikeDatabase(path))
            continue;  // a running copy's file, or a copy of a library document
        const double changed = WorkingFileChanged(path);
        if (changed <= dataFileTime || !PassesIntegrityCheck(path)) {
            RemoveWorkingFile(path);
            continue;
        }
        if (!newest.empty())
            RemoveWorkingFile(changed > newestTime ? newest : path);
        if (newest.empty() || changed > newestTime) {
            newest = path;
            newestTime = changed;
            newestLock.Acquire(path);
        }
    }
    if (newest.empty())
        return false;

    const wxString when = wxDateTime(time_t(newestTime)).Format("%d.%m.%Y %H:%M:%S");
    const int answer = ShowMessage(
        nullptr,
        wxString::Format(_(L"Прошлый сеанс работы программы завершился аварийно, и часть "
                           L"изменений не попала в файл с данными. Найдена рабочая копия базы "
                           L"данных, изменённая %s.\n\nВосстановить данные из неё? Если "
                           L"ответить «Нет», копия будет удалена."),
                         when),
        _(L"Внимание"), wxYES_NO | wxICON_QUESTION);
    if (answer != wxID_YES) {
        RemoveWorkingFile(newest);
        return false;
    }
    int code = 0;
    if (!CopyIntoWorkingFile(newest, code)) {
        // The data file's content goes back into the working file; the copy stays for
        // another attempt.
        ShowMessage(nullptr,
                    wxString::Format(_(L"Не удалось восстановить данные: %s. Программа "
                                       L"работает с данными из файла с данными."),
                                     WriteFailureReason(code)),
                    _(L"Внимание"), 0);
        LoadDataFile();
        return false;
    }
    RemoveWorkingFile(newest);
    m_recovered = true;
    return true;
}

void CEngine::LoadSettings() {
    Rows rows;
    Query("SELECT value FROM sett WHERE param = 'server_password';", rows);
    if (!rows.empty())
        m_serverPassword = FromUtf8(rows[0]["value"]);
    Query("SELECT value FROM sett WHERE param = 'prog_name';", rows);
    if (!rows.empty())
        m_programName = FromUtf8(rows[0]["value"]);
}

namespace {
CEngine::MessageHandler& TestMessageHandler() {
    static CEngine::MessageHandler handler;
    return handler;
}
}  // namespace

void CEngine::SetMessageHandlerForTests(MessageHandler handler) {
    TestMessageHandler() = std::move(handler);
}

int CEngine::ShowMessage(wxWindow* parent, const wxString& message, const wxString& caption,
                         long style) {
    if (TestMessageHandler())
        return TestMessageHandler()(message, caption, style);
    // Style 0 means the message with an OK button and no icon.
    if ((style & (wxOK | wxYES_NO | wxCANCEL)) == 0)
        style |= wxOK;
    if ((style & wxICON_MASK) == 0)
        style |= wxICON_NONE;
    wxMessageDialog dialog(parent, message, caption, style);
    ++m_messageBoxesShown;
    const int answer = dialog.ShowModal();
    --m_messageBoxesShown;
    return answer;
}

std::string CEngine::Format(std::size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string result = text::FormatBoundedV(size, format, args);
    va_end(args);
    return result;
}

wxString CEngine::FromUtf8(const std::string& text) {
    // The toolkit's converter gives up on the whole text at one bad byte; a bad sequence
    // becomes U+FFFD instead and the rest of the text is kept.
    const std::string valid = text::ValidUtf8(text);
    return wxString::FromUTF8(valid.data(), valid.size());
}

std::string CEngine::HexEncode(const unsigned char* data, std::size_t count) {
    return text::HexEncode(data, count);
}

bool CEngine::HexDecode(const std::string& hex, unsigned char* out) {
    return text::HexDecode(hex, out);
}

std::string CEngine::ReadFileAsHex(const wxString& path) {
    fileio::Bytes content;
    if (!wxFileName::FileExists(path) ||
        !fileio::ReadWholeFile(platform::FileSystemPath(path), content))
        return {};
    return text::HexEncode(content.data(), content.size());
}

void CEngine::WriteHexToFile(const wxString& path, const std::string& hex) {
    wxFile file;
    if (!file.Create(path, true))
        return;
    std::vector<unsigned char> bytes(hex.size() / 2);
    text::HexDecode(hex, bytes.data());
    if (!bytes.empty())
        file.Write(bytes.data(), bytes.size());
    file.Close();
}

void CEngine::Split(const std::string& text, const std::string& separator,
                    std::vector<std::string>& out, bool keepEmpty) {
    text::Split(text, separator, out, keepEmpty);
}

void CEngine::StripLastChar(wxString& text, wxUniChar c) {
    if (!text.empty() && text.Last() == c)
        text.RemoveLast();
}

wxString CEngine::GetExeFolder() {
    return platform::ExecutableFolder();
}

void CEngine::OpenDocument(const wxString& path, std::function<void()> onFailure) {
    platform::OpenDocument(path, std::move(onFailure));
}

wxString CEngine::SqlEscape(const wxString& value) {
    return wxString::FromUTF8(text::SqlEscape(value.utf8_string()));
}

std::string CEngine::SqlEscape(const std::string& value) {
    return text::SqlEscape(value);
}
