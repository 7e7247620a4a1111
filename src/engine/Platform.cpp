#include "engine/Platform.h"

#include <wx/config.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/mimetype.h>
#include <wx/snglinst.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

#include <csignal>
#include <cstdint>
#include <memory>
#include <string>

#ifdef __WXMSW__
#include <wx/msw/regconf.h>
#else
#include <wx/fileconf.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

#ifdef __WXMSW__
// PlatformWindows.cpp
void OpenWithShellMaximised(const wxString& path);
#endif

namespace {
wxString& ExecutableFolderOverride() {
    static wxString folder;
    return folder;
}

std::function<void(const wxString&)>& DocumentOpener() {
    static std::function<void(const wxString&)> opener;
    return opener;
}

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

void OpenDocument(const wxString& path) {
    if (DocumentOpener()) {
        DocumentOpener()(path);
        return;
    }
#ifdef __WXMSW__
    OpenWithShellMaximised(path);
#else
    wxLaunchDefaultApplication(path);
#endif
}

void SetDocumentOpenerForTests(std::function<void(const wxString&)> opener) {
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
wxString CreateTempFile(const wxString& prefix) {
    // On Unix the toolkit creates the file with mkstemp: readable by its owner only.
    return wxFileName::CreateTempFileName(wxFileName::GetTempDir() + wxFILE_SEP_PATH + prefix);
}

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
