#include "engine/CEngine.h"

#include "BuildKeys.h"
#include "engine/DataFileFormat.h"
#include "engine/FileIo.h"
#include "engine/TextUtil.h"
#include "network/MessageCodec.h"

#include <sqlite3.h>
#include <wx/config.h>
#include <wx/ffile.h>
#include <wx/file.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

#include <cstdlib>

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
    m_tempFile = platform::CreateTempFile("zq_");
    m_tempFileLock.Acquire(m_tempFile);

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
    delete m_config;
    m_config = nullptr;
    delete m_codec;
    m_codec = nullptr;
    if (!m_tempFile.empty()) {
        wxFile wipe;
        if (wipe.Create(m_tempFile, true, wxS_IRUSR | wxS_IWUSR))
            wipe.Close();
    }
    m_tempFileLock.Release();
    platform::RemoveTempFiles("zq_");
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

int CEngine::Execute(const wxString& statement) {
    char* error = nullptr;
    const int rc = sqlite3_exec(m_db, statement.utf8_str(), nullptr, nullptr, &error);
    sqlite3_free(error);
    if (rc == SQLITE_OK)
        return 0;
    return ReportFailedStatement(statement, rc);
}

int CEngine::ReportFailedStatement(const wxString& statement, int code) {
    ShowMessage(m_parent, "Error sqlite3_exec", _(L"Внимание"), 0);
    ShowMessage(m_parent, statement, _(L"Внимание"), 0);
    return code;
}

int CEngine::ExecuteFormatted(std::size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string statement;
    const bool fits = text::FormatFittingV(statement, size, format, args);
    va_end(args);
    if (!fits)
        return ReportFailedStatement(FromUtf8(statement), SQLITE_TOOBIG);
    return Execute(FromUtf8(statement));
}

void CEngine::OpenDatabase() {
    if (sqlite3_open_v2(m_tempFile.utf8_str(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        sqlite3_close(m_db);
        m_db = nullptr;
        FailWithMessage(_(L"Невозможно подключиться к базе"), m_parent);
    }
    sqlite3_busy_timeout(m_db, 500);
}

void CEngine::CloseDatabase() {
    if (m_db != nullptr) {
        sqlite3_close(m_db);
        m_db = nullptr;
    }
}

wxString CEngine::DataFilePath() {
    return GetExeFolder() + wxFILE_SEP_PATH + "datax.dat";
}

void CEngine::LoadDataFile() {
    fileio::Bytes content;
    if (!fileio::ReadWholeFile(std::string(DataFilePath().fn_str()), content))
        FailWithMessage(_(L"Невозможно открыть файл с данными"), nullptr);

    fileio::Bytes database;
    switch (datafile::Decode(m_cipher, content, database)) {
    case datafile::DecodeResult::BadFileLength:
        FailWithMessage(
            _(L"Нарушена целостность файла данных (1)! Необходима повторная установка приложения."),
            nullptr);
    case datafile::DecodeResult::BadStoredLength:
        FailWithMessage(
            _(L"Нарушена целостность файла данных (2)! Необходима повторная установка приложения."),
            nullptr);
    case datafile::DecodeResult::Ok:
        break;
    }

    wxFile working;
    if (!working.Open(m_tempFile, wxFile::write))
        return;  // the toolkit has logged the failed open
    if (!database.empty())
        working.Write(database.data(), database.size());
    working.Close();
}

void CEngine::SaveDataFile() {
    fileio::Bytes database;
    if (!fileio::ReadWholeFile(std::string(m_tempFile.fn_str()), database))
        FailWithMessage(_(L"Невозможно открыть файл с данными"), m_parent);

    std::string error;
    if (!fileio::WriteFileAtomically(std::string(DataFilePath().fn_str()),
                                     datafile::Encode(m_cipher, database), error))
        wxLogError("%s", wxString::FromUTF8(error));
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
    return dialog.ShowModal();
}

std::string CEngine::Format(std::size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string result = text::FormatBoundedV(size, format, args);
    va_end(args);
    return result;
}

wxString CEngine::FromUtf8(const std::string& text) {
    return wxString::FromUTF8(text.data(), text.size());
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
        !fileio::ReadWholeFile(std::string(path.fn_str()), content))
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

void CEngine::OpenDocument(const wxString& path) {
    platform::OpenDocument(path);
}

wxString CEngine::SqlEscape(const wxString& value) {
    return wxString::FromUTF8(text::SqlEscape(value.utf8_string()));
}

std::string CEngine::SqlEscape(const std::string& value) {
    return text::SqlEscape(value);
}
