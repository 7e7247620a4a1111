// The engine: the one object through which the program reaches its data (the working
// database, the data file, the configuration store), plus the small operations that
// many windows share.
#pragma once

#include "engine/OperatorRecord.h"
#include "engine/BlowfishCipher.h"
#include "engine/Platform.h"
#include "engine/Row.h"

#include <wx/string.h>

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;
class wxConfigBase;
class wxSocketClient;
class wxWindow;
class MessageCodec;
class OutgoingFrames;
class DataFileCheckpoint;
class WalCheckpointer;

class CEngine {
public:
    static CEngine& Get();
    virtual ~CEngine();

    CEngine(const CEngine&) = delete;
    CEngine& operator=(const CEngine&) = delete;

    // Database access. A failing query is damaged data and ends the program; a failing
    // statement is reported and its SQLite result code returned.
    void Query(const wxString& statement, Rows& rows);
    // The same, handing each row to `onRow` as it comes, in result order, so that a large
    // result is never held whole; `onRow` may take the row's texts over.
    void QueryEach(const wxString& statement, const std::function<void(Row& row)>& onRow);
    // The same for results of many rows read by column position: `onRow` gets the row's
    // values in the order selected (nullptr for NULL), valid only during the call. No
    // row is copied, which matters for hundreds of thousands of rows.
    using ColumnValues = const char* const*;
    void QueryColumns(const wxString& statement, const std::function<void(ColumnValues values)>& onRow);
    int Execute(const wxString& statement);
    // The same for a statement held as UTF-8 bytes: they reach SQLite unchanged.
    int ExecuteUtf8(const std::string& statement);
    void OpenDatabase();
    void CloseDatabase();

    // The enciphered data file next to the program. LoadDataFile deciphers it into the
    // working file (a failure ends the program with its message). SaveDataFile writes the
    // working file back; when that fails it says why and offers to try again, and when
    // the user gives up it returns false and the working file is kept at exit.
    void LoadDataFile();
    bool SaveDataFile();
    // At start-up, after LoadDataFile: working files of runs that died are removed, and
    // the newest of them that holds changes the data file lacks (and is sound) is offered
    // for recovery; accepted, it replaces the working file. Also removes what killed
    // saves left beside the data file. True when data was recovered.
    bool RecoverDeadRuns();
    // Keeps the data file current while the database is open (see DataFileCheckpoint).
    DataFileCheckpoint& Checkpoint() { return *m_checkpoint; }
    // True when commits go through a write-ahead log (see UseWriteAheadLog).
    bool UsesWriteAheadLog() const { return m_writeAheadLog; }
    // True when the working file holds nothing that the data file lacks.
    bool WorkingFileIsSaved() const;

    void LoadSettings();

    int ShowMessage(wxWindow* parent, const wxString& message, const wxString& caption,
                    long style);
    // Message boxes open at this moment (nested inside each other).
    int MessageBoxesShown() const { return m_messageBoxesShown; }

    // Shared text and file operations.
    static std::string Format(std::size_t size, const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;
    // Formats a statement in a buffer of `size` bytes and runs it. A statement that does
    // not fit is never run, since cut short it can mean something else: it is reported
    // like a failing statement (with the cut text) and SQLITE_TOOBIG is returned.
    int ExecuteFormatted(std::size_t size, const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 3, 4)))
#endif
        ;
    // Decodes UTF-8 for display; an ill-formed sequence shows as U+FFFD and never empties
    // the text.
    static wxString FromUtf8(const std::string& text);
    static std::string HexEncode(const unsigned char* data, std::size_t count);
    static bool HexDecode(const std::string& hex, unsigned char* out);
    static std::string ReadFileAsHex(const wxString& path);
    static void WriteHexToFile(const wxString& path, const std::string& hex);
    static void Split(const std::string& text, const std::string& separator,
                      std::vector<std::string>& out, bool keepEmpty);
    static void StripLastChar(wxString& text, wxUniChar c);
    static wxString GetExeFolder();
    // Opens a file with the system's program for its type; `onFailure` runs when the
    // system has none or could not start it (see platform::OpenDocument).
    static void OpenDocument(const wxString& path, std::function<void()> onFailure = {});

    // The shared quoting of values placed between single quotes in SQL.
    static wxString SqlEscape(const wxString& value);
    static std::string SqlEscape(const std::string& value);

    // Full path of the data file.
    static wxString DataFilePath();

    // What Query and Execute do on failure, for statements run another way: the two
    // messages of damaged data before the program ends, and the two messages of a
    // failing statement (returning its code).
    [[noreturn]] void FailIntegrity(const wxString& statement);
    int ReportFailedStatement(const wxString& statement, int code);
    // One report for the rows of a received message that could not be stored: how
    // many of how many failed, and the first failing statement with its code.
    void ReportFailedRows(const wxString& firstStatement, int firstCode, std::size_t failed,
                          std::size_t total);

    // Messages to the synchronisation server (see CEngineNetwork.cpp). Send returns -1
    // without a socket, -2 when it has no system socket, -3 when not connected, else 1
    // (the message is queued and written as the connection takes it).
    int Send(Row header, Rows rows);
    // The same, with a step that completes the table on the worker that encodes it
    // (reading library documents), before it is encoded.
    int Send(Row header, Rows rows, std::function<void(Rows&)> complete);
    // Writes queued frames until the connection takes no more (on its output events).
    void FlushOutgoing();
    int SendHeader(const Row& header);
    // Reports the keys and change stamps of every synchronised table.
    void SendKeys();

    // Tests answer message boxes without showing them.
    using MessageHandler = std::function<int(const wxString& message, const wxString& caption,
                                             long style)>;
    static void SetMessageHandlerForTests(MessageHandler handler);
    // Tests lower the largest database the data file can hold (bytes; 0: the format's).
    void SetDatabaseLimitForTests(std::uint64_t bytes);

    sqlite3* m_db = nullptr;
    wxWindow* m_parent = nullptr;
    BlowfishCipher m_cipher;
    wxString m_tempFile;
    std::map<std::string, wxString> permits;
    OperatorRecord m_operator;
    wxConfigBase* m_config = nullptr;
    MessageCodec* m_codec = nullptr;
    std::unique_ptr<OutgoingFrames> m_outgoing;
    wxSocketClient* m_socket = nullptr;
    wxString m_serverPassword;
    wxString m_programName;

private:
    CEngine();

    [[noreturn]] void FailWithMessage(const wxString& message, wxWindow* parent);
    [[noreturn]] void FailWritingWorkingFile(int errorCode);
    // Lets the database grow only as far as the data file can hold.
    void ApplyDatabaseLimit();
    // Commits through a write-ahead log, moved into the database file on a worker.
    void UseWriteAheadLog();
    // The message for a statement refused with SQLITE_FULL: database at its limit, or
    // no room left in the temporary folder.
    wxString FullDatabaseMessage();
    bool CopyIntoWorkingFile(const wxString& source, int& errorCode);

    platform::FileLock m_tempFileLock;
    std::unique_ptr<DataFileCheckpoint> m_checkpoint;
    std::unique_ptr<WalCheckpointer> m_walCheckpointer;
    bool m_finalSaveFailed = false;
    int m_messageBoxesShown = 0;
    bool m_recovered = false;
    bool m_writeAheadLog = false;
    std::uint64_t m_databaseLimit = 0;
};
