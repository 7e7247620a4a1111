#include "engine/Platform.h"

#include <wx/config.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/mimetype.h>
#include <wx/process.h>
#include <wx/snglinst.h>
#include <wx/stdpaths.h>
#include <wx/uilocale.h>
#include <wx/utils.h>

#include <clocale>
#include <csignal>
#include <cstdint>
#include <memory>
#include <string>

#ifdef __WXMSW__
#include <wx/msw/regconf.h>
#else
#include <wx/fileconf.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

#ifdef __WXMSW__
// PlatformWindows.cpp; false when the shell has no program for the file.
bool OpenWithShellMaximised(const wxString& path);
#endif

namespace {
wxString& ExecutableFolderOverride() {
    static wxString folder;
    return folder;
}

std::function<bool(const wxString&)>& DocumentOpener() {
    static std::function<bool(const wxString&)> opener;
    return opener;
}

#ifndef __WXMSW__
// The system's opener (xdg-open) ends with a status other than 0 when it found no
// program for the file or the program could not start; it is watched without waiting.
class OpenerProcess : public wxProcess {
public:
    explicit OpenerProcess(std::function<void()> onFailure)
        : m_onFailure(std::move(onFailure)) {}

    void OnTerminate(int, int status) override {
        const std::function<void()> onFailure = std::move(m_onFailure);
        delete this;
        if (status != 0 && onFailure)
            onFailure();
    }

private:
    std::function<void()> m_onFailure;
};
#endif

#ifndef __WXMSW__
// A file store that writes every value out as soon as it is written, as the
// registry does.
class WriteThroughFileConfig : public wxFileConfig {
public:
    explicit WriteThroughFileConfig(const wxString& appName)
        : wxFileConfig(appName, wxEmptyString, wxEmptyString, wxEmptyString,
                       wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE) {}

protected:
    bool DoWriteString(const wxString& key, const wxString& value) override {
        return wxFileConfig::DoWriteString(key, value) && Flush();
    }
    bool DoWriteLong(const wxString& key, long value) override {
        return wxFileConfig::DoWriteLong(key, value) && Flush();
    }
};
#endif
}  // namespace

wxString ExecutableFolder() {
    if (!ExecutableFolderOverride().empty())
        return ExecutableFolderOverride();
    return wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath();
}

void SetExecutableFolderForTests(const wxString& folder) {
    ExecutableFolderOverride() = folder;
}

std::string FileSystemPath(const wxString& path) {
#ifdef __WXMSW__
    // The C library's narrow file functions take the ANSI code page on Windows.
    return std::string(path.mb_str(wxConvLibc));
#else
    return std::string(path.fn_str());
#endif
}

wxString ProgramFile(const wxString& subfolder, const wxString& name) {
    return ExecutableFolder() + wxFILE_SEP_PATH + subfolder + wxFILE_SEP_PATH + name;
}

void OpenDocument(const wxString& path, std::function<void()> onFailure) {
    if (DocumentOpener()) {
        if (!DocumentOpener()(path) && onFailure)
            onFailure();
        return;
    }
#ifdef __WXMSW__
    // The shell answers at once whether a program is registered for the type.
    if (!OpenWithShellMaximised(path) && onFailure)
        onFailure();
#else
    wxString opener;
    wxString searchPath;
    if (!wxGetEnv("PATH", &searchPath) || !wxFindFileInPath(&opener, searchPath, "xdg-open")) {
        if (onFailure)
            onFailure();
        return;
    }
    const wxCharBuffer openerName = opener.fn_str();
    const wxCharBuffer document = path.fn_str();
    const char* argv[] = {openerName.data(), document.data(), nullptr};
    auto* process = new OpenerProcess(onFailure);
    if (wxExecute(argv, wxEXEC_ASYNC, process) <= 0) {
        // The toolkit calls OnTerminate (and so deletes the process) only for a started one.
        delete process;
        if (onFailure)
            onFailure();
    }
#endif
}

void SetDocumentOpenerForTests(std::function<bool(const wxString&)> opener) {
    DocumentOpener() = std::move(opener);
}

wxConfigBase* CreateConfigStore(const wxString& appName) {
#ifdef __WXMSW__
    return new wxRegConfig(appName, wxEmptyString, wxEmptyString, wxEmptyString,
                           wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE);
#else
    return new WriteThroughFileConfig(appName);
#endif
}

wxString HelpFileName(const wxString& baseName) {
    // The guides are supplied as web pages, which every system opens.
    return baseName + ".html";
}

#ifndef __WXMSW__
// Windows: PlatformWindows.cpp, as are its file locks.
wxString CreateTempFile(const wxString& prefix, const wxString& suffix) {
    const wxString start = wxFileName::GetTempDir() + wxFILE_SEP_PATH + prefix;
    // mkstemps makes the whole name at once, exclusively, readable by its owner only.
    wxCharBuffer name = (start + "XXXXXX" + suffix).fn_str();
    if (name.length() == 0)
        return wxString();
    const int fd = ::mkstemps(name.data(), static_cast<int>(suffix.fn_str().length()));
    if (fd < 0)
        return wxString();
    ::close(fd);
    return wxString(name.data(), *wxConvFileName);
}
#endif

void KeepScrollBarsVisible() {
#ifdef __WXGTK__
    // GTK draws its scroll bars as thin overlays that show only while the pointer moves
    // over them, unless this is set before it starts.
    wxSetEnv("GTK_OVERLAY_SCROLLING", "0");
#endif
}

bool UseRussianFormats() {
#ifdef __WXMSW__
    // Windows' own controls and dialogs follow the language and formats of the user's
    // regional settings, which a program does not change.
    return false;
#else
    if (!wxUILocale::UseLocaleName("ru_RU.UTF-8") && !wxUILocale::UseLocaleName("ru_RU"))
        return false;
    // Statements and stored texts carry numbers with a decimal point.
    std::setlocale(LC_NUMERIC, "C");
    return true;
#endif
}

#ifndef __WXMSW__
bool FileLock::Acquire(const wxString& path) {
    Release();
    const int fd = ::open(path.fn_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

void FileLock::Release() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

wxString CreateLockedTempFile(const wxString& prefix, FileLock& lock) {
    lock.Release();
    const wxString pattern = wxFileName::GetTempDir() + wxFILE_SEP_PATH + prefix + "XXXXXX";
    // Another copy's clean-up may take the new name for a dead run's file in the instant
    // before the lock; the name is then gone or names another file, and we try again.
    for (int attempt = 0; attempt < 10; ++attempt) {
        std::string name(pattern.fn_str());
        const int fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0)
            return wxString();
        struct stat held {}, named {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 &&
            ::stat(name.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            lock.m_fd = fd;
            return wxString(name.c_str(), *wxConvFileName);
        }
        ::close(fd);
    }
    return wxString();
}
#endif

FileLock::~FileLock() {
    Release();
}

wxArrayString TempFiles(const wxString& prefix) {
    wxArrayString names, regular;
    wxDir folder(wxFileName::GetTempDir());
    if (!folder.IsOpened())
        return regular;
    wxString name;
    for (bool more = folder.GetFirst(&name, prefix + "*", wxDIR_FILES | wxDIR_HIDDEN); more;
         more = folder.GetNext(&name))
        names.Add(wxFileName::GetTempDir() + wxFILE_SEP_PATH + name);
    for (const wxString& path : names) {
#ifndef __WXMSW__
        struct stat st {};
        if (::lstat(path.fn_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;  // links, pipes, sockets: never ours, never opened
#endif
        regular.Add(path);
    }
    return regular;
}

void RemoveTempFiles(const wxString& prefix, const wxArrayString& keep) {
    for (const wxString& path : TempFiles(prefix)) {
        if (keep.Index(path) != wxNOT_FOUND)
            continue;
        FileLock lock;
        if (!lock.Acquire(path))
            continue;  // held by another running copy, or no longer a regular file
        wxRemoveFile(path);
    }
}

double ModificationTime(const wxString& path) {
#ifdef __WXMSW__
    wxDateTime changed;
    if (!wxFileName(path).GetTimes(nullptr, &changed, nullptr))
        return 0;
    return changed.GetValue().ToDouble() / 1000.0;
#else
    struct stat st {};
    if (::stat(path.fn_str(), &st) != 0)
        return 0;
    return double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9;
#endif
}

namespace {
volatile std::sig_atomic_t g_stopRequested = 0;

#ifndef __WXMSW__
extern "C" void OnStopSignal(int) {
    g_stopRequested = 1;
}
#endif
}  // namespace

void WatchStopRequests() {
#ifndef __WXMSW__
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGHUP, SIGINT})
        ::sigaction(signal, &action, nullptr);
#endif
}

bool StopRequested() {
    return g_stopRequested != 0;
}

void RequestStopForTests(bool requested) {
    g_stopRequested = requested ? 1 : 0;
}

bool ClaimProgramFolder(const wxString& folder) {
    // The toolkit's single-instance check (a locked file on Unix, a named mutex on
    // Windows), named after the folder so that separate installations may run together.
    static std::unique_ptr<wxSingleInstanceChecker> claim;
    std::uint64_t hash = 1469598103934665603ull;  // FNV-1a of the folder's path
    for (const char c : std::string(wxFileName(folder).GetAbsolutePath().utf8_str()))
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    claim = std::make_unique<wxSingleInstanceChecker>();
    if (!claim->Create(wxString::Format("tarvil-%016llx.lock", (unsigned long long)hash)))
        return true;  // the check itself is unavailable: do not stop the program for it
    return !claim->IsAnotherRunning();
}

}  // namespace platform
